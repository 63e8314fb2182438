#include "benchmark/report.hpp"

#include "base/json_writer.hpp"
#include "benchmark/baseline.hpp"

#include <charconv>
#include <cmath>

namespace zevatest {

namespace {

// A figure for people: whole numbers from 100 on, four significant digits
// below.
std::string readable(double v) {
    if (!std::isfinite(v)) return "0";
    char buf[64];
    const auto r = std::fabs(v) >= 100 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0)
                                       : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 4);
    return std::string(buf, r.ptr);
}

}  // namespace

BenchFigures make_figures(std::string name, const Summary& summary, const detail::BenchNotes& notes,
                          std::uint64_t bytes, std::uint64_t items) {
    BenchFigures f;
    f.name = std::move(name);
    f.summary = summary;
    f.samples = notes.samples;
    f.cpu_samples = notes.cpu_samples;
    f.iters = notes.iters;
    if (!f.cpu_samples.empty()) f.cpu_median = stats::median(f.cpu_samples.data(), f.cpu_samples.size());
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
        case Counter::PerIteration: v = notes.calls != 0 ? v / static_cast<double>(notes.calls) : 0.0; break;
        }
        f.counters.emplace_back(c.name, v);
    }
    f.label = notes.label;
    f.outliers = stats::tukey_outliers(f.samples.data(), f.samples.size());
    return f;
}

std::string details_line(const BenchFigures& f) {
    if (!f.has_items && f.counters.empty() && f.label.empty()) return {};
    std::string out = "    ";
    const auto item = [&](std::string_view name, std::string_view value) {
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

// The members every entry of one benchmark shares.
JsonObject common(const BenchFigures& f, std::string_view name, std::string_view run_type, std::size_t repetitions) {
    JsonObject e(kEntry);
    e.str("name", name).str("run_name", f.name).str("run_type", run_type);
    e.number("repetitions", static_cast<double>(repetitions)).number("threads", 1);
    return e;
}

void rates(JsonObject& e, const BenchFigures& f, double scale) {
    if (f.bytes_per_second > 0) e.number("bytes_per_second", f.bytes_per_second * scale);
    if (f.has_items) e.number("items_per_second", f.items_per_second * scale);
    for (const auto& [name, value] : f.counters) e.number(name, value);
    if (!f.label.empty()) e.str("label", f.label);
}

}  // namespace

std::string json_record(const BenchFigures& f, const std::optional<Comparison>& comparison) {
    std::string out;
    const std::size_t n = f.samples.size();
    const auto add = [&](std::string entry) {
        if (!out.empty()) out += ",\n";
        out += entry;
    };
    for (std::size_t i = 0; i < n; ++i) {
        JsonObject e = common(f, f.name, "iteration", n);
        e.number("repetition_index", static_cast<double>(i));
        e.number("iterations", static_cast<double>(f.iters[i]));
        e.number("real_time", f.samples[i]).number("cpu_time", f.cpu_samples[i]).str("time_unit", "ns");
        // Rates follow each sample's own time.
        rates(e, f, f.samples[i] > 0 ? f.summary.median / f.samples[i] : 1.0);
        add(std::move(e).finish());
    }
    if (n == 0) return out;
    const double cpu_mean = stats::mean(f.cpu_samples.data(), n);
    const double cpu_sd = stats::std_dev(f.cpu_samples.data(), n);
    const struct {
        const char* aggregate;
        double real, cpu;
        const char* unit;
    } aggregates[] = {
        {"mean", f.summary.mean, cpu_mean, "time"},
        {"median", f.summary.median, f.cpu_median, "time"},
        {"stddev", f.summary.std_dev, cpu_sd, "time"},
        {"cv", f.summary.mean != 0 ? f.summary.std_dev / f.summary.mean : 0.0, cpu_mean != 0 ? cpu_sd / cpu_mean : 0.0,
         "percentage"},
    };
    std::uint64_t total_iters = 0;
    for (std::uint64_t it : f.iters) total_iters += it;
    for (const auto& a : aggregates) {
        JsonObject e = common(f, f.name + "_" + a.aggregate, "aggregate", n);
        e.str("aggregate_name", a.aggregate).str("aggregate_unit", a.unit);
        e.number("iterations", static_cast<double>(n));
        e.number("real_time", a.real).number("cpu_time", a.cpu).str("time_unit", "ns");
        if (std::string_view(a.aggregate) == "median") {
            rates(e, f, 1.0);
            e.number("median_abs_dev_pct", f.summary.median_abs_dev_pct);
            e.number("total_iterations", static_cast<double>(total_iters));
            e.number("outliers_low", static_cast<double>(f.outliers.low_mild));
            e.number("outliers_high", static_cast<double>(f.outliers.high_mild));
            if (comparison) e.raw("baseline", comparison_json(*comparison));
        }
        add(std::move(e).finish());
    }
    return out;
}

}  // namespace zevatest
