// The figures of one measured benchmark beyond its console line: CPU time,
// items, counters, label, dispersion and outliers, as the line shown under
// --show-output and as entries of the JSON export.
#pragma once

#include "benchmark/measure.hpp"
#include "model/stats.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zevatest {

struct Comparison;

struct BenchFigures {
    std::string name;
    Summary summary;                 // wall nanoseconds per iteration
    std::vector<double> samples;     // the same, one per batch
    std::vector<double> cpu_samples;  // thread CPU nanoseconds per iteration
    std::vector<std::uint64_t> iters;
    double cpu_median = 0;
    double bytes_per_second = 0;
    double items_per_second = 0;
    // Counters as reported (per second and per iteration already divided).
    std::vector<std::pair<std::string, double>> counters;
    std::string label;
    bool has_items = false;
    stats::Outliers outliers;
};

BenchFigures make_figures(std::string name, const Summary& summary, const detail::BenchNotes& notes,
                          std::uint64_t bytes, std::uint64_t items);

// "    items/s: 1.5e+06, hits: 12, label: html\n", or "" when the benchmark
// set no items, counter or label.
std::string details_line(const BenchFigures& f);

// The benchmark's entries in Google Benchmark's JSON format: one
// "iteration" entry per sample (a repetition), then the mean, median,
// stddev and cv aggregates; the median entry also carries the median
// absolute deviation, the outliers and the comparison with a baseline.
std::string json_record(const BenchFigures& f, const std::optional<Comparison>& comparison);

}  // namespace zevatest
