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
    // The name in Google Benchmark's form (a table row's "<table>/<label>")
    // and its family: the table's name, or the benchmark's own.
    std::string name;
    std::string family;
    Summary summary;                 // wall nanoseconds per iteration
    std::vector<double> samples;     // the same, one per batch
    std::vector<double> cpu_samples;  // thread CPU nanoseconds per iteration
    std::vector<std::uint64_t> iters;
    std::vector<std::size_t> repetition_ends;  // where each repetition's samples end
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

// The benchmark's record for the export (CompletedTest::bench_record): its
// family's name, JSON-escaped, on the first line, then its entries in
// Google Benchmark's JSON format: one "iteration" entry per repetition
// (real_time and cpu_time its samples' medians, iterations the sum of its
// batches), then, for two repetitions or more, the mean, median, stddev and
// cv aggregates over them. The entries hold kFamilyIndexSlot and
// kInstanceIndexSlot where family_index and per_family_instance_index go:
// only the whole run's order of benchmarks sets them (BenchExport::add).
// The comparison with a baseline is on the one iteration entry, or on the
// median aggregate.
std::string json_record(const BenchFigures& f, const std::optional<Comparison>& comparison);
inline constexpr char kFamilyIndexSlot = '\x01';
inline constexpr char kInstanceIndexSlot = '\x02';

}  // namespace zevatest
