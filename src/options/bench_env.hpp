// The ZEVA_BENCH_* settings of a benchmark run.
#pragma once

#include <optional>
#include <string>

namespace zevatest {

struct BenchSettings {
    // ZEVA_BENCH_JSON_FILE: where the run's benchmarks are written in Google
    // Benchmark's JSON format.
    std::optional<std::string> json_file;
    // ZEVA_BENCH_SAVE / ZEVA_BENCH_BASELINE: the baseline this run's samples
    // are saved as / compared with, under `dir` (ZEVA_BENCH_DIR, default
    // .zevatest/bench).
    std::optional<std::string> save;
    std::optional<std::string> baseline;
    std::string dir = ".zevatest/bench";
    // ZEVA_BENCH_FAIL_ON_REGRESSION: a significant slowdown of more than
    // this many percent fails the benchmark.
    std::optional<double> fail_on_regression_pct;
    // ZEVA_BENCH_NOISE: how far, in percent, a median must move before a
    // significant change counts as one (default 2).
    double noise_pct = 2.0;
    // ZEVA_BENCH_CLOCK=cpu: compare with baselines in thread CPU time rather
    // than wall time (steadier on a shared machine).
    bool compare_cpu = false;
    // ZEVA_BENCH_MIN_TIME: the least measured time per benchmark, in seconds.
    std::optional<double> min_time_s;
    // A setting that could not be read (a number that is not one, a
    // baseline name that is not a plain name): its message.
    std::optional<std::string> error;

    // True when anything beyond the console lines was asked for.
    bool any_export() const { return json_file || save || baseline; }
};

// The settings from the environment, read once per process.
const BenchSettings& bench_settings();
// The same from a lookup function (for tests).
BenchSettings read_bench_settings(std::optional<std::string> (*lookup)(const char* name));

}  // namespace zevatest
