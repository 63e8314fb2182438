// Baseline files, the comparison with them, and the ZEVA_BENCH_* settings.
#include "benchmark/baseline.hpp"
#include "benchmark/export.hpp"
#include "benchmark/report.hpp"
#include "options/bench_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace zevatest;

namespace {

// A fresh folder, removed with its contents afterwards.
struct TempDir {
    // Filled from the string that mkdtemp rewrites, so it names the folder the constructor
    // created.
    std::string path;
    TempDir() {
        // mkdtemp replaces the trailing six X in place with a unique suffix and creates the
        // directory; std::string::data() gives writable memory here.
        std::string tmpl = (std::filesystem::temp_directory_path() / "zeva_baseline_XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    // remove_all deletes recursively, so nested folders a test creates inside, such as
    // deep/er/main, go with it.
    ~TempDir() { std::filesystem::remove_all(path); }
};

// The temporary stream truncates the file and is closed at the end of the statement, so the text
// is complete on disk before any later load reads it.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Reads the whole file through its stream buffer, keeping newlines exactly, for byte-for-byte
// comparisons.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<double> spread(double centre, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(centre * (1.0 + 0.01 * ((i * 7 % 11) - 5) / 5.0));  // +/- 1 %
    return v;
}

// One repetition of one sample.
std::vector<double> bare_samples() { return {100}; }
// Times, CPU times and iteration counts each hold one entry; repetition_ends = {1} says the single
// repetition ends after sample index 0.
detail::BenchNotes bare_notes() {
    detail::BenchNotes notes;
    notes.samples = bare_samples();
    notes.cpu_samples = bare_samples();
    notes.iters = {1};
    notes.repetition_ends = {1};
    return notes;
}

}  // namespace

// Bytes outside the kept set are written as %XX in upper-case hex, one escape per byte, so ':'
// becomes %3A, '/' %2F, a space %20 and the two UTF-8 bytes of é %C3%A9.
TEST(BenchBaseline, PathKeepsPlainBytesAndEncodesTheRest) {
    EXPECT_EQ(baseline_path("d", "main", "hash::fnv_1k/64"), "d/main/hash%3A%3Afnv_1k%2F64.samples");
    EXPECT_EQ(baseline_path("d", "x", "a b\xc3\xa9"), "d/x/a%20b%C3%A9.samples");
}

TEST(BenchBaseline, SavedSamplesLoadBackExactly) {
    TempDir dir;
    // 0.1 + 0.2 is not exactly 0.3 in binary, so the exact equality below only holds if the text
    // keeps every bit of each double.
    const std::vector<double> samples{1.5, 1234.125, 0.1 + 0.2, 1e-3};
    const std::vector<double> cpu{1.25, 1000, 0.25, 0};
    // The deep/er parents do not exist yet; saving must create them.
    ASSERT_TRUE(save_baseline(dir.path + "/deep/er", "main", "a::b", samples, cpu).ok());
    const Result<LoadedBaseline> loaded = load_baseline(dir.path + "/deep/er", "main", "a::b");
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    const LoadedBaseline& back = loaded.value();
    EXPECT_FALSE(back.missing);
    EXPECT_EQ(back.samples, samples);
    EXPECT_EQ(back.cpu_samples, cpu);
    // Saving again replaces the file and leaves no temporary file beside it.
    ASSERT_TRUE(save_baseline(dir.path + "/deep/er", "main", "a::b", {7.0}, {6.5}).ok());
    EXPECT_EQ(load_baseline(dir.path + "/deep/er", "main", "a::b").value().samples, std::vector<double>{7.0});
    // Version header, benchmark name, sample count, then one line per sample holding wall time and
    // CPU time, numbers printed without trailing zeros.
    EXPECT_EQ(read_text(baseline_path(dir.path + "/deep/er", "main", "a::b")),
              "zevatest-bench-baseline 1\nbenchmark a::b\nsamples 1\n7 6.5\n");
    std::size_t files = 0;
    // Counts entries in the branch folder itself; the saved file must be the only one.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path + "/deep/er/main")) ++files;
    EXPECT_EQ(files, 1u);
}

TEST(BenchBaseline, MissingUnreadableAndBrokenFiles) {
    TempDir dir;
    // An absent file is a successful load flagged missing, not an error.
    EXPECT_TRUE(load_baseline(dir.path, "main", "a").value().missing);
    ASSERT_TRUE(save_baseline(dir.path, "main", "a", {1.0}, {1.0}).ok());
    const std::string path = baseline_path(dir.path, "main", "a");
    // Each case overwrites the saved file with broken text and gives the start of the expected
    // message; some entries stop mid-sentence because only a prefix is compared.
    const struct {
        const char* text;
        const char* error;  // what the one error says, after the file's path
    } cases[] = {
        {"zevatest-bench-baseline 2\nbenchmark a\nsamples 1\n1\n",
         " has format version 2; this build reads version 1 only: save it again with ZEVA_BENCH_SAVE=main"},
        {"something else\n", " is corrupt (it does not start with `zevatest-bench-baseline <version>`)"},
        {"zevatest-bench-baseline 1\nbenchmark other\nsamples 1\n1\n", " is corrupt (it names another benchmark)"},
        {"zevatest-bench-baseline 1\nbenchmark a\nsamples 2\n1 1\n", " is corrupt (its sample count does not match"},
        {"zevatest-bench-baseline 1\nbenchmark a\nsamples 0\n", " is corrupt (its sample count does not match"},
        {"zevatest-bench-baseline 1\nbenchmark a\nsamples 1\n-1 1\n", " is corrupt (line 4 is not a sample)"},
        {"zevatest-bench-baseline 1\nbenchmark a\nsamples 1\n1x 1\n", " is corrupt (line 4 is not a sample)"},
        {"zevatest-bench-baseline 1\nbenchmark a\nsamples 1\n1\n", " is corrupt (line 4 is not a sample)"},  // no CPU time
        {"zevatest-bench-baseline 1\nbenchmark a\nsamples 1\n1 2 3\n", " is corrupt (line 4 is not a sample)"},
        {"zevatest-bench-baseline 1\nbenchmark a\nsamples 1\n1 1", " is corrupt (its last line is cut off)"},
    };
    for (const auto& c : cases) {
        write_text(path, c.text);
        const Result<LoadedBaseline> r = load_baseline(dir.path, "main", "a");
        ASSERT_FALSE(r.ok()) << c.text;
        // rfind(..., 0) == 0 is a prefix test: the message must begin with "baseline file", the
        // path, then the case's text.
        EXPECT_EQ(r.error().message.rfind("baseline file " + path + c.error, 0), 0u) << r.error().message;
    }
}

TEST(BenchBaseline, VerdictOnlyWhenTheWholeIntervalIsBeyondTheThreshold) {
    // Samples within +/- 1 % of their centre (MAD about 0.9 %): the
    // dispersion puts the threshold at 3 x (0.9 + 0.9) %, about 5.3 %.
    const std::vector<double> base = spread(1000, 50);
    // factor scales every current sample; noise is the floor of the threshold as a fraction, e.g.
    // 0.02 for 2 %.
    const struct {
        double factor, noise;
        Verdict verdict;
    } cases[] = {
        {2.0, 0.02, Verdict::Regressed}, {1.0, 0.02, Verdict::NoChange}, {0.5, 0.02, Verdict::Improved},
        {1.04, 0.02, Verdict::NoChange},   // beyond the floor and p tiny, but inside the dispersion's threshold
        {1.08, 0.02, Verdict::Regressed}, {0.92, 0.02, Verdict::Improved},
        {1.08, 0.10, Verdict::NoChange},   // inside a 10 % floor
        {1.15, 0.10, Verdict::Regressed},
    };
    for (const auto& c : cases) {
        std::vector<double> now;
        for (double x : base) now.push_back(x * c.factor);
        // false selects wall-time samples; the first argument is the baseline name shown in the
        // report.
        const Comparison cmp = compare_with_baseline("main", base, now, false, c.noise);
        EXPECT_EQ(cmp.verdict, c.verdict) << c.factor << " " << c.noise;
        // change is the relative change of the median, so a factor of 1.08 gives 0.08.
        EXPECT_NEAR(cmp.change.change, c.factor - 1.0, 1e-9);
        EXPECT_LE(cmp.change.low, cmp.change.change);
        EXPECT_GE(cmp.change.high, cmp.change.change);
        // The threshold is the larger of the floor and three times the two MADs summed: with about
        // 0.9 % each, 3 * 1.8 / 100 = 0.054, above a 0.02 floor but below a 0.10 one.
        EXPECT_NEAR(cmp.threshold, std::max(c.noise, 3 * (cmp.mad_pct + cmp.base_mad_pct) / 100), 1e-12);
        EXPECT_GT(cmp.threshold, 0.05);
        // With a 0.054 threshold, factor 1.04 stays NoChange while 1.08 regresses; under a 0.10
        // floor 1.08 stays NoChange and 1.15 regresses.
        EXPECT_EQ(cmp.verdict == Verdict::Regressed, cmp.change.low > cmp.threshold) << c.factor;
        EXPECT_EQ(cmp.verdict == Verdict::Improved, cmp.change.high < -cmp.threshold) << c.factor;
        EXPECT_EQ(cmp.samples, 50u);
        // Exact comparison is fine: c.factor is the literal taken from the table.
        if (c.factor == 1.04) {
            EXPECT_LT(cmp.p, 0.01);  // significant, still no change
        }
    }
}

TEST(BenchBaseline, LineStatesTheMeasuredPAndTheThreshold) {
    const std::vector<double> base = spread(1000, 50);
    std::vector<double> doubled;
    for (double x : base) doubled.push_back(2 * x);
    // The 0.10 floor beats the roughly 5.3 % dispersion threshold, so the line states +10.00 %.
    const Comparison regressed = compare_with_baseline("main", base, doubled, false, 0.10);
    EXPECT_LT(regressed.p, 1e-10);
    std::string line = comparison_line(regressed);
    EXPECT_EQ(line.rfind("    baseline main (wall time): +100.00 % (95 % CI +", 0), 0u) << line;
    // p as measured, far below 0.001: in scientific form.
    const std::size_t p_at = line.find("), p = ");
    ASSERT_NE(p_at, std::string::npos) << line;
    // p_at points at ')', so the substring runs from the space before "p = " to the next comma; an
    // "e-" in it means the value is in scientific form.
    EXPECT_NE(line.substr(p_at + 2, line.find(',', p_at + 2) - p_at - 2).find("e-"), std::string::npos) << line;
    // Medians are printed with thousands separators: 2,000.00 against 1,000.00.
    EXPECT_NE(line.find(", median 2,000.00 vs 1,000.00 ns/iter, MAD 0."), std::string::npos) << line;
    EXPECT_NE(line.find(" 0 outliers in 50 samples: regressed (95 % CI wholly above +10.00 %)\n"), std::string::npos)
        << line;
    // true selects CPU-time samples, which changes the label in parentheses.
    EXPECT_EQ(comparison_line(compare_with_baseline("main", base, doubled, true, 0.02))
                  .rfind("    baseline main (cpu time): +100.00 %", 0),
              0u);
    // The same samples: p = 1, and the line says no more than that.
    line = comparison_line(compare_with_baseline("main", base, base, true, 0.02));
    EXPECT_NE(line.find("p = 1.000, "), std::string::npos) << line;
    // With a 0.02 floor the dispersion threshold wins, so the stated bound starts with 5.
    EXPECT_NE(line.find(": no change (95 % CI not wholly beyond +/-5."), std::string::npos) << line;
    EXPECT_EQ(line.find("p <"), std::string::npos) << line;
}

// A regression fails only if its verdict is Regressed and the interval's low end exceeds the fail
// fraction.
TEST(BenchBaseline, FailsOnlyWhenTheWholeIntervalIsAboveTheFailThreshold) {
    const struct {
        Verdict verdict;
        double change, low, high, fail;
        bool fails;
    } cases[] = {
        {Verdict::Regressed, 0.5264, 0.0355, 0.90, 0.10, false},  // the median beyond 10 %, the interval not
        {Verdict::Regressed, 0.50, 0.30, 0.70, 0.10, true},
        {Verdict::Regressed, 0.50, 0.30, 0.70, 0.40, false},
        {Verdict::NoChange, 0.50, 0.30, 0.70, 0.10, false},
        {Verdict::Improved, -0.50, -0.70, -0.30, 0.10, false},
    };
    for (const auto& c : cases) {
        // Only the verdict and the change interval are filled in for these cases.
        Comparison cmp;
        cmp.verdict = c.verdict;
        // In the first case the median change 0.5264 exceeds 0.10 but the low end 0.0355 does not,
        // so it does not fail; in the third the low end 0.30 stays below 0.40.
        cmp.change = {c.change, c.low, c.high};
        EXPECT_EQ(is_failing_regression(cmp, c.fail), c.fails) << c.change << " " << c.low << " " << c.fail;
    }
}

TEST(BenchSettings, ReadFromTheEnvironment) {
    // Static, so the lambda below reaches it without capturing anything; each step reassigns it.
    static std::map<std::string, std::string> env;
    // Stands in for the environment: a name absent from the map reads as unset.
    const auto lookup = [](const char* name) -> std::optional<std::string> {
        const auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // Nothing set: every setting keeps its default.
    env = {};
    Result<BenchSettings> read = read_bench_settings(lookup);
    ASSERT_TRUE(read.ok()) << read.error().message;
    BenchSettings s = read.value();
    EXPECT_FALSE(s.any_export());
    EXPECT_EQ(s.dir, ".zevatest/bench");
    EXPECT_EQ(s.noise_pct, 10.0);
    EXPECT_TRUE(s.compare_cpu);
    EXPECT_EQ(s.repetitions, 1u);

    // The baseline name mixes '.', '_' and '-' and is still accepted; a clock of "wall" turns the
    // CPU comparison off.
    env = {{"ZEVA_BENCH_SAVE", "main"}, {"ZEVA_BENCH_BASELINE", "v1.2_rc-3"}, {"ZEVA_BENCH_DIR", "out"},
           {"ZEVA_BENCH_FAIL_ON_REGRESSION", "7.5"}, {"ZEVA_BENCH_MIN_TIME", "0.5"}, {"ZEVA_BENCH_NOISE", "5"},
           {"ZEVA_BENCH_JSON_FILE", ""}, {"ZEVA_BENCH_CLOCK", "wall"}, {"ZEVA_BENCH_REPETITIONS", "3"}};
    read = read_bench_settings(lookup);
    ASSERT_TRUE(read.ok()) << read.error().message;
    s = read.value();
    EXPECT_EQ(s.save, "main");
    EXPECT_EQ(s.baseline, "v1.2_rc-3");
    EXPECT_EQ(s.dir, "out");
    EXPECT_EQ(s.fail_on_regression_pct, 7.5);
    EXPECT_EQ(s.min_time_s, 0.5);
    EXPECT_EQ(s.noise_pct, 5.0);
    EXPECT_EQ(s.json_file, std::nullopt);  // empty counts as unset
    EXPECT_FALSE(s.compare_cpu);
    EXPECT_EQ(s.repetitions, 3u);

    // Rejected values include a unit suffix, a negative percentage, nan, names with a path
    // separator, an unknown clock, and repetition counts of 0, 2.5 and 1001.
    const std::pair<std::string, std::string> bad[] = {
        {"ZEVA_BENCH_MIN_TIME", "1s"},    {"ZEVA_BENCH_FAIL_ON_REGRESSION", "-3"}, {"ZEVA_BENCH_NOISE", "nan"},
        {"ZEVA_BENCH_SAVE", "../up"},     {"ZEVA_BENCH_BASELINE", "a/b"},         {"ZEVA_BENCH_CLOCK", "user"},
        {"ZEVA_BENCH_REPETITIONS", "0"}, {"ZEVA_BENCH_REPETITIONS", "2.5"},      {"ZEVA_BENCH_REPETITIONS", "1001"},
    };
    for (const auto& [var, value] : bad) {
        // Only one variable is set per step, so the error can come only from it.
        env = {{var, value}};
        read = read_bench_settings(lookup);
        ASSERT_FALSE(read.ok()) << var;
        // The message names the variable and quotes the value.
        const std::string& message = read.error().message;
        // Prefix test: the message opens with the variable's name and " takes ".
        EXPECT_EQ(message.rfind(var + " takes ", 0), 0u) << message;
        EXPECT_NE(message.find("`" + value + "`"), std::string::npos) << message;
    }
}

TEST(BenchReport, CountersItemsAndLabelLine) {
    detail::BenchNotes notes;
    notes.samples = {100, 100, 100};
    notes.cpu_samples = {90, 90, 90};
    notes.iters = {10, 10, 10};
    notes.calls = 40;
    notes.counters = {{"plain", 3, Counter::Value}, {"rate", 5, Counter::PerSecond}, {"avg", 80, Counter::PerIteration}};
    notes.label = "html";
    // 1000 bytes and 2 items per iteration, over a 100 ns median.
    const BenchFigures f = make_figures("b", Summary::make(notes.samples), notes, 1000, 2);
    // 100 ns per iteration: 2 items and 5 per iteration make 2e7 and 5e7 per second.
    EXPECT_EQ(details_line(f), "    items/s: 20000000, plain: 3, rate: 50000000, avg: 2, label: html\n");
    // 1000 bytes per 100 ns makes 1e10 bytes per second.
    EXPECT_EQ(f.bytes_per_second, 1e10);
    // Taken from the CPU samples, all 90.
    EXPECT_EQ(f.cpu_median, 90);
    // Nothing set by the body: no line.
    detail::BenchNotes bare;
    bare.samples = {100};
    // No bytes, items, counters or label: the details line is empty.
    EXPECT_EQ(details_line(make_figures("b", Summary::make(bare.samples), bare, 1000, 0)), "");
}

TEST(BenchReport, ExportRowPerRepetitionNumberedByTheRun) {
    // Two repetitions of three samples each.
    detail::BenchNotes notes;
    // Repetition medians are 100 and 200 wall, 95 and 195 CPU; the iteration counts sum to 60 and
    // 15.
    notes.samples = {100, 110, 90, 200, 210, 190};
    notes.cpu_samples = {95, 105, 85, 195, 205, 185};
    notes.iters = {10, 20, 30, 5, 5, 5};
    notes.repetition_ends = {3, 6};
    // The names are set by hand after building, so the record uses them.
    BenchFigures f = make_figures("tbl::8/1", Summary::make(notes.samples), notes, 0, 0);
    f.name = "tbl/8/1";
    f.family = "tbl";
    const std::string record = json_record(f, std::nullopt);
    // The record starts with the family name on its own line, ahead of the JSON rows.
    EXPECT_EQ(record.rfind("tbl\n    {\n      \"name\": \"tbl/8/1\",\n", 0), 0u) << record;
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        // Searching again from at + 1 counts every occurrence, overlapping ones included.
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // One iteration row per repetition, plus four aggregate rows; all six carry the repetition
    // count and run name.
    EXPECT_EQ(count(record, "\"run_type\": \"iteration\""), 2u);
    EXPECT_EQ(count(record, "\"run_type\": \"aggregate\""), 4u);
    EXPECT_EQ(count(record, "\"repetitions\": 2,"), 6u);
    EXPECT_EQ(count(record, "\"run_name\": \"tbl/8/1\""), 6u);
    // Each repetition: its batches' iterations, whole, and its medians.
    EXPECT_NE(record.find("\"repetition_index\": 0,\n      \"threads\": 1,\n      \"iterations\": 60,\n      "
                          "\"real_time\": 100,\n      \"cpu_time\": 95,"),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("\"repetition_index\": 1,\n      \"threads\": 1,\n      \"iterations\": 15,\n      "
                          "\"real_time\": 200,\n      \"cpu_time\": 195,"),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("\"name\": \"tbl/8/1_median\""), std::string::npos);
    // The median aggregate counts the 2 repetitions as its iterations and reports 150, the median
    // of 100 and 200.
    EXPECT_NE(record.find("\"aggregate_name\": \"median\",\n      \"aggregate_unit\": \"time\",\n      \"iterations\": "
                          "2,\n      \"real_time\": 150,"),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("\"aggregate_name\": \"cv\",\n      \"aggregate_unit\": \"percentage\","), std::string::npos);

    // The export numbers families in the order it meets them, and the
    // benchmarks of each family.
    BenchFigures other = f;
    other.name = "tbl/8/2";
    // A family of its own, met second by the export.
    BenchFigures lone = make_figures("lone", Summary::make(bare_samples()), bare_notes(), 0, 0);
    TempDir dir;
    BenchExport out;
    out.add(record);
    out.add(json_record(lone, std::nullopt));
    out.add(json_record(other, std::nullopt));
    // An empty record must not stop the file from being written.
    out.add("");  // a benchmark that failed before it measured
    ASSERT_TRUE(out.write(dir.path + "/x.json").ok());
    const std::string text = read_text(dir.path + "/x.json");
    // Neither control byte may remain in the written file.
    EXPECT_EQ(text.find('\x01'), std::string::npos);
    EXPECT_EQ(text.find('\x02'), std::string::npos);
    // Cuts the text from a row's name line to its run_name key, the span holding that row's index
    // fields.
    const auto indices = [&](const std::string& name) {
        const std::size_t at = text.find("\"name\": \"" + name + "\",\n");
        EXPECT_NE(at, std::string::npos) << name;
        return text.substr(at, text.find("\"run_name\"", at) - at);
    };
    // Families are numbered as they are met: tbl gets 0 and lone 1; tbl/8/2 is the second instance
    // of family 0.
    EXPECT_NE(indices("tbl/8/1").find("\"family_index\": 0,\n      \"per_family_instance_index\": 0,"),
              std::string::npos);
    EXPECT_NE(indices("lone").find("\"family_index\": 1,\n      \"per_family_instance_index\": 0,"), std::string::npos);
    EXPECT_NE(indices("tbl/8/2").find("\"family_index\": 0,\n      \"per_family_instance_index\": 1,"),
              std::string::npos);
    // Aggregate rows carry the same indices as the benchmark they summarise.
    EXPECT_NE(indices("tbl/8/2_cv").find("\"family_index\": 0,\n      \"per_family_instance_index\": 1,"),
              std::string::npos);
}
