/*
 * Turns a benchmark's samples and notes into figures, a line of extras for people, and the JSON
 * record that BenchExport::add takes. make_figures computes the rates and counter values once,
 * from the run's median; details_line and json_record only format them. json_record writes the
 * family name on the first line, then one "iteration" entry per repetition and, when there are two
 * or more repetitions, mean, median, stddev and cv aggregates over the repetitions' medians. Each
 * entry carries raw slot bytes for its family and instance indices, which only BenchExport::add
 * can fill in.
 */
#include "benchmark/report.hpp"

#include "base/json_text.hpp"
#include "base/json_writer.hpp"
#include "benchmark/baseline.hpp"

#include <charconv>
#include <cmath>

namespace zevatest {

namespace {

// A figure for people: whole numbers from 100 on, four significant digits
// below.
std::string readable(double v) {
    // NaN and infinities print as "0".
    if (!std::isfinite(v)) return "0";
    char buf[64];
    // From 100 on, the fixed form with no decimals gives 1234.56 as "1235", where four significant
    // digits in the general form would switch to an exponent; below 100, 12.3456 gives "12.35".
    const auto r = std::fabs(v) >= 100 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0)
                                       : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 4);
    return std::string(buf, r.ptr);
}

}  // namespace

BenchFigures make_figures(std::string name, const Summary& summary, const detail::BenchNotes& notes,
                          std::uint64_t bytes, std::uint64_t items) {
    BenchFigures f;
    f.name = std::move(name);
    f.family = f.name;
    f.summary = summary;
    f.samples = notes.samples;
    f.cpu_samples = notes.cpu_samples;
    f.iters = notes.iters;
    f.repetition_ends = notes.repetition_ends;
    // Without CPU samples, cpu_median keeps its default.
    if (!f.cpu_samples.empty()) f.cpu_median = stats::median(f.cpu_samples.data(), f.cpu_samples.size());
    // The median is in nanoseconds: a median of 500 ns is 5e-7 s, so 1000 bytes per iteration give
    // 2e9 bytes/s. A median of 0 or less gives rates of 0.
    const double seconds_per_iter = summary.median > 0 ? summary.median * 1e-9 : 0.0;
    const auto per_second = [&](double amount) { return seconds_per_iter > 0 ? amount / seconds_per_iter : 0.0; };
    f.bytes_per_second = per_second(static_cast<double>(bytes));
    f.items_per_second = per_second(static_cast<double>(items));
    f.has_items = items != 0;
    for (const BenchCounter& c : notes.counters) {
        double v = c.value;
        switch (c.kind) {
        case Counter::Value: break;
        case Counter::PerSecond: v = per_second(v); break;
        // notes.calls counts warm-up calls too, so a total of 1000 over 500 calls gives 2; with no
        // calls the value is 0.
        case Counter::PerIteration: v = notes.calls != 0 ? v / static_cast<double>(notes.calls) : 0.0; break;
        }
        f.counters.emplace_back(c.name, v);
    }
    f.label = notes.label;
    // Outliers are counted over the samples of all repetitions together.
    f.outliers = stats::tukey_outliers(f.samples.data(), f.samples.size());
    return f;
}

std::string details_line(const BenchFigures& f) {
    // Returns nothing, so no line is printed, when there are no items, counters or label.
    if (!f.has_items && f.counters.empty() && f.label.empty()) return {};
    std::string out = "    ";
    const auto item = [&](std::string_view name, std::string_view value) {
        // out starts as the four-space indent; anything longer means an item is already written
        // and needs a separator.
        if (out.size() > 4) out += ", ";
        out += name;
        out += ": ";
        out += value;
    };
    if (f.has_items) item("items/s", readable(f.items_per_second));
    for (const auto& [name, value] : f.counters) item(name, readable(value));
    if (!f.label.empty()) item("label", f.label);
    out += '\n';
    return out;
}

namespace {

// An element of the "benchmarks" array, one member a line.
constexpr JsonLayout kEntry{"    {\n      ", ",\n      ", "\n    }"};

// The members every entry of one benchmark starts with.
JsonObject head(const BenchFigures& f, std::string_view name, std::string_view run_type, std::size_t repetitions) {
    JsonObject e(kEntry);
    e.str("name", name);
    // The slot bytes are written raw, as placeholders; only BenchExport::add turns them into the
    // family index and the per-family instance index.
    e.raw("family_index", std::string_view(&kFamilyIndexSlot, 1));
    e.raw("per_family_instance_index", std::string_view(&kInstanceIndexSlot, 1));
    e.str("run_name", f.name).str("run_type", run_type);
    e.integer("repetitions", repetitions);
    return e;
}

// One repetition's figures: the medians of its samples, its iterations
// and its rates.
struct Row {
    double real = 0, cpu = 0;
    std::uint64_t iterations = 0;
    std::size_t samples = 0;
    double mad_pct = 0;
    double bytes_per_second = 0, items_per_second = 0;
};

std::vector<Row> repetition_rows(const BenchFigures& f) {
    std::vector<Row> rows;
    std::vector<std::size_t> ends = f.repetition_ends;
    // With no recorded ends, all samples count as one repetition.
    if (ends.empty()) ends.push_back(f.samples.size());
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
        Row r;
        r.samples = end - begin;
        if (r.samples != 0) {
            r.real = stats::median(f.samples.data() + begin, r.samples);
            r.cpu = stats::median(f.cpu_samples.data() + begin, r.samples);
            r.mad_pct = stats::median_abs_dev_pct(f.samples.data() + begin, r.samples);
        }
        for (std::size_t i = begin; i < end; ++i) r.iterations += f.iters[i];
        // The run's rates hold at its median; a repetition's at its own.
        const double scale = r.real > 0 ? f.summary.median / r.real : 1.0;
        r.bytes_per_second = f.bytes_per_second * scale;
        r.items_per_second = f.items_per_second * scale;
        rows.push_back(r);
        begin = end;
    }
    return rows;
}

// The rates; the counters and the label too unless `spread_only` (the
// stddev and cv aggregates, where a counter's value would read as one).
void rates(JsonObject& e, const BenchFigures& f, double bytes_per_second, double items_per_second,
           bool spread_only = false) {
    // Bytes per second appear only when the run's rate is positive, and items per second only when
    // items were set, even if a repetition's value is 0.
    if (f.bytes_per_second > 0) e.number("bytes_per_second", bytes_per_second);
    if (f.has_items) e.number("items_per_second", items_per_second);
    if (spread_only) return;
    for (const auto& [name, value] : f.counters) e.number(name, value);
    if (!f.label.empty()) e.str("label", f.label);
}

double cv(const std::vector<double>& v) {
    const double m = stats::mean(v.data(), v.size());
    // A mean of 0 gives a cv of 0.
    return m != 0 ? stats::std_dev(v.data(), v.size()) / m : 0.0;
}

}  // namespace

std::string json_record(const BenchFigures& f, const std::optional<Comparison>& comparison) {
    std::string out;
    // The escaped name holds no raw newline, so the first newline is where add splits the family
    // from the entries.
    append_json_escaped(out, f.family);
    out += '\n';
    bool first = true;
    const auto add = [&](JsonObject& e, bool last) {
        // The comparison with the baseline goes on one entry only: the single iteration entry when
        // there is one repetition, otherwise the median aggregate.
        if (last && comparison) e.raw("baseline", comparison_json(*comparison));
        if (!first) out += ",\n";
        first = false;
        out += std::move(e).finish();
    };
    const std::vector<Row> rows = repetition_rows(f);
    const std::size_t reps = rows.size();
    for (std::size_t i = 0; i < reps; ++i) {
        const Row& r = rows[i];
        JsonObject e = head(f, f.name, "iteration", reps);
        e.integer("repetition_index", i).integer("threads", 1);
        e.integer("iterations", r.iterations);
        e.number("real_time", r.real).number("cpu_time", r.cpu).str("time_unit", "ns");
        rates(e, f, r.bytes_per_second, r.items_per_second);
        e.integer("samples", r.samples).number("median_abs_dev_pct", r.mad_pct);
        add(e, reps == 1);
    }
    // With fewer than two repetitions there are no aggregates.
    if (reps < 2) return out;
    const auto column = [&](double Row::*member) {
        std::vector<double> v;
        for (const Row& r : rows) v.push_back(r.*member);
        return v;
    };
    const std::vector<double> real = column(&Row::real), cpu = column(&Row::cpu),
                              bps = column(&Row::bytes_per_second), ips = column(&Row::items_per_second);
    using Stat = double (*)(const std::vector<double>&);
    const struct {
        const char* name;
        const char* unit;
        Stat stat;
    } aggregates[] = {
        {"mean", "time", [](const std::vector<double>& v) { return stats::mean(v.data(), v.size()); }},
        {"median", "time", [](const std::vector<double>& v) { return stats::median(v.data(), v.size()); }},
        {"stddev", "time", [](const std::vector<double>& v) { return stats::std_dev(v.data(), v.size()); }},
        {"cv", "percentage", cv},
    };
    for (const auto& a : aggregates) {
        JsonObject e = head(f, f.name + "_" + a.name, "aggregate", reps);
        e.integer("threads", 1).str("aggregate_name", a.name).str("aggregate_unit", a.unit);
        // An aggregate's iterations are the number of repetitions it summarises.
        e.integer("iterations", reps);
        e.number("real_time", a.stat(real)).number("cpu_time", a.stat(cpu)).str("time_unit", "ns");
        const std::string_view name = a.name;
        // Stddev and cv take the spread of the rates but leave out counters and label.
        rates(e, f, a.stat(bps), a.stat(ips), name == "stddev" || name == "cv");
        add(e, name == "median");
    }
    return out;
}

}  // namespace zevatest
