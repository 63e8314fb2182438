// Baseline files, the comparison with them, and the ZEVA_BENCH_* settings.
#include "benchmark/baseline.hpp"
#include "benchmark/report.hpp"
#include "options/bench_env.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace zevatest;

namespace {

// A fresh folder, removed with its contents afterwards.
struct TempDir {
    std::string path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zeva_baseline_XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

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

}  // namespace

TEST(BenchBaseline, PathKeepsPlainBytesAndEncodesTheRest) {
    EXPECT_EQ(baseline_path("d", "main", "hash::fnv_1k/64"), "d/main/hash%3A%3Afnv_1k%2F64.samples");
    EXPECT_EQ(baseline_path("d", "x", "a b\xc3\xa9"), "d/x/a%20b%C3%A9.samples");
}

TEST(BenchBaseline, SavedSamplesLoadBackExactly) {
    TempDir dir;
    const std::vector<double> samples{1.5, 1234.125, 0.1 + 0.2, 1e-3};
    const std::vector<double> cpu{1.25, 1000, 0.25, 0};
    ASSERT_EQ(save_baseline(dir.path + "/deep/er", "main", "a::b", samples, cpu), std::nullopt);
    const LoadedBaseline back = load_baseline(dir.path + "/deep/er", "main", "a::b");
    EXPECT_FALSE(back.missing);
    EXPECT_EQ(back.error, std::nullopt);
    EXPECT_EQ(back.samples, samples);
    EXPECT_EQ(back.cpu_samples, cpu);
    // Saving again replaces the file and leaves no temporary file beside it.
    ASSERT_EQ(save_baseline(dir.path + "/deep/er", "main", "a::b", {7.0}, {6.5}), std::nullopt);
    EXPECT_EQ(load_baseline(dir.path + "/deep/er", "main", "a::b").samples, std::vector<double>{7.0});
    EXPECT_EQ(read_text(baseline_path(dir.path + "/deep/er", "main", "a::b")),
              "zevatest-bench-baseline 1\nbenchmark a::b\nsamples 1\n7 6.5\n");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path + "/deep/er/main")) ++files;
    EXPECT_EQ(files, 1u);
}

TEST(BenchBaseline, MissingUnreadableAndBrokenFiles) {
    TempDir dir;
    EXPECT_TRUE(load_baseline(dir.path, "main", "a").missing);
    ASSERT_EQ(save_baseline(dir.path, "main", "a", {1.0}, {1.0}), std::nullopt);
    const std::string path = baseline_path(dir.path, "main", "a");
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
        const LoadedBaseline r = load_baseline(dir.path, "main", "a");
        ASSERT_TRUE(r.error.has_value()) << c.text;
        EXPECT_EQ(r.error->rfind("baseline file " + path + c.error, 0), 0u) << *r.error;
        EXPECT_TRUE(r.samples.empty());
    }
}

TEST(BenchBaseline, VerdictFromSignificanceAndNoise) {
    const std::vector<double> base = spread(1000, 50);
    const struct {
        double factor;
        Verdict verdict;
    } cases[] = {
        {2.0, Verdict::Regressed}, {1.0, Verdict::NoChange}, {0.5, Verdict::Improved},
        {1.015, Verdict::NoChange},  // significant, but inside the 2 % noise threshold
        {1.05, Verdict::Regressed},
    };
    for (const auto& c : cases) {
        std::vector<double> now;
        for (double x : base) now.push_back(x * c.factor);
        const Comparison cmp = compare_with_baseline("main", base, now, false, 0.02);
        EXPECT_EQ(cmp.verdict, c.verdict) << c.factor;
        EXPECT_NEAR(cmp.change.change, c.factor - 1.0, 1e-9);
        EXPECT_EQ(cmp.samples, 50u);
    }
    std::vector<double> doubled;
    for (double x : base) doubled.push_back(2 * x);
    const Comparison cmp = compare_with_baseline("main", base, doubled, false, 0.02);
    EXPECT_LT(cmp.p, 1e-10);
    EXPECT_TRUE(is_failing_regression(cmp, 0.5));
    EXPECT_FALSE(is_failing_regression(cmp, 1.5));  // beyond the change
    const std::string line = comparison_line(cmp);
    EXPECT_EQ(line.rfind("    baseline main: +100.00 % (95 % CI +", 0), 0u) << line;
    EXPECT_NE(line.find(", median 2,000.00 vs 1,000.00 ns/iter, MAD "), std::string::npos) << line;
    EXPECT_NE(line.find(" 0 outliers in 50 samples: regressed (p < 0.05 and beyond 2 %)\n"), std::string::npos) << line;
    EXPECT_EQ(comparison_line(compare_with_baseline("main", base, doubled, true, 0.02)).rfind("    baseline main (cpu time): +100.00 %", 0), 0u);
}

TEST(BenchSettings, ReadFromTheEnvironment) {
    static std::map<std::string, std::string> env;
    const auto lookup = [](const char* name) -> std::optional<std::string> {
        const auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    env = {};
    BenchSettings s = read_bench_settings(lookup);
    EXPECT_FALSE(s.any_export());
    EXPECT_EQ(s.dir, ".zevatest/bench");
    EXPECT_EQ(s.noise_pct, 2.0);
    EXPECT_EQ(s.error, std::nullopt);

    env = {{"ZEVA_BENCH_SAVE", "main"}, {"ZEVA_BENCH_BASELINE", "v1.2_rc-3"}, {"ZEVA_BENCH_DIR", "out"},
           {"ZEVA_BENCH_FAIL_ON_REGRESSION", "7.5"}, {"ZEVA_BENCH_MIN_TIME", "0.5"}, {"ZEVA_BENCH_NOISE", "5"},
           {"ZEVA_BENCH_JSON_FILE", ""}, {"ZEVA_BENCH_CLOCK", "cpu"}};
    s = read_bench_settings(lookup);
    EXPECT_EQ(s.save, "main");
    EXPECT_EQ(s.baseline, "v1.2_rc-3");
    EXPECT_EQ(s.dir, "out");
    EXPECT_EQ(s.fail_on_regression_pct, 7.5);
    EXPECT_EQ(s.min_time_s, 0.5);
    EXPECT_EQ(s.noise_pct, 5.0);
    EXPECT_EQ(s.json_file, std::nullopt);  // empty counts as unset
    EXPECT_TRUE(s.compare_cpu);
    EXPECT_EQ(s.error, std::nullopt);

    for (const auto& [var, value] : std::map<std::string, std::string>{{"ZEVA_BENCH_MIN_TIME", "1s"},
                                                                      {"ZEVA_BENCH_FAIL_ON_REGRESSION", "-3"},
                                                                      {"ZEVA_BENCH_NOISE", "nan"},
                                                                      {"ZEVA_BENCH_SAVE", "../up"},
                                                                      {"ZEVA_BENCH_BASELINE", "a/b"},
                                                                      {"ZEVA_BENCH_CLOCK", "user"}}) {
        env = {{var, value}};
        s = read_bench_settings(lookup);
        ASSERT_TRUE(s.error.has_value()) << var;
        EXPECT_NE(s.error->find(value), std::string::npos) << *s.error;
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
    const BenchFigures f = make_figures("b", Summary::make(notes.samples), notes, 1000, 2);
    // 100 ns per iteration: 2 items and 5 per iteration make 2e7 and 5e7 per second.
    EXPECT_EQ(details_line(f), "    items/s: 20000000, plain: 3, rate: 50000000, avg: 2, label: html\n");
    EXPECT_EQ(f.bytes_per_second, 1e10);
    EXPECT_EQ(f.cpu_median, 90);
    // Nothing set by the body: no line.
    detail::BenchNotes bare;
    bare.samples = {100};
    EXPECT_EQ(details_line(make_figures("b", Summary::make(bare.samples), bare, 1000, 0)), "");
}
