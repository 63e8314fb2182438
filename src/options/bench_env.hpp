// The ZEVA_BENCH_* settings of a benchmark run.
#pragma once

#include "base/result.hpp"

#include <optional>
#include <string>

namespace zevatest {

// The most repetitions ZEVA_BENCH_REPETITIONS takes.
constexpr unsigned kMaxRepetitions = 1000;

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
    // ZEVA_BENCH_FAIL_ON_REGRESSION: a slowdown whose whole 95 % interval
    // lies above this many percent fails the benchmark.
    std::optional<double> fail_on_regression_pct;
    // ZEVA_BENCH_NOISE: the least threshold, in percent, that the interval
    // of a median's change must lie beyond to count as a change (default 10).
    double noise_pct = 10.0;
    // ZEVA_BENCH_CLOCK: `cpu` (the default) compares with baselines in
    // thread CPU time, `wall` in wall time.
    bool compare_cpu = true;
    // ZEVA_BENCH_MIN_TIME: the least measured time per benchmark, in seconds.
    std::optional<double> min_time_s;
    // ZEVA_BENCH_REPETITIONS: how many times each benchmark is sampled
    // (default 1); each is one row of the JSON export.
    unsigned repetitions = 1;
    // True when anything beyond the console lines was asked for.
    bool any_export() const { return json_file || save || baseline; }
};

// The settings from the environment, read once per process. A setting that
// cannot be read (a number that is not one, a baseline name that is not a
// plain name) is a FatalError naming the variable; parse_opts asks at
// start-up, so that it ends the run before any test.
const BenchSettings& bench_settings();
// The settings from a lookup function, or the first that cannot be read.
Result<BenchSettings> read_bench_settings(std::optional<std::string> (*lookup)(const char* name));

}  // namespace zevatest
