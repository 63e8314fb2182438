// Saved samples of a benchmark (a baseline) and the comparison of a run
// with them.
#pragma once

#include "base/result.hpp"
#include "model/stats.hpp"

#include <optional>
#include <string>
#include <vector>

namespace zevatest {

// A benchmark regressed (improved) when the whole 95 % interval of its
// median's change lies above (below) the threshold: the larger of the noise
// floor (ZEVA_BENCH_NOISE) and kDispersionFactor times the sum of the two
// runs' median absolute deviations (as fractions of their medians). The
// Mann-Whitney p is reported beside it, not part of the verdict.
constexpr double kDispersionFactor = 3.0;
// The version written in, and the only one read from, baseline files.
constexpr int kBaselineFormat = 1;

// The file that holds benchmark `bench`'s samples under baseline `name`:
// <dir>/<name>/<bench, with bytes other than letters, digits, '.', '_' and
// '-' written as %XX>.samples
std::string baseline_path(const std::string& dir, const std::string& name, std::string_view bench);

// Writes the samples, wall and CPU nanoseconds per iteration, one pair a
// line (replacing the file at once), or says why it cannot.
Status save_baseline(const std::string& dir, const std::string& name, std::string_view bench,
                     const std::vector<double>& samples, const std::vector<double>& cpu_samples);

struct LoadedBaseline {
    std::vector<double> samples;
    std::vector<double> cpu_samples;
    bool missing = false;  // no file: nothing saved for it
};
// The saved samples, or why the file is not a readable baseline.
Result<LoadedBaseline> load_baseline(const std::string& dir, const std::string& name, std::string_view bench);

enum class Verdict { NoChange, Improved, Regressed };

struct Comparison {
    std::string baseline;
    bool cpu = false;            // compared in thread CPU time
    double base_median = 0, now_median = 0;
    stats::MedianChange change;  // relative, with its 95 % interval
    double p = 1;
    double mad_pct = 0;          // this run's median absolute deviation, % of its median
    double base_mad_pct = 0;     // the baseline's
    std::size_t outliers = 0, samples = 0;
    double noise = 0.05;         // the noise floor, as a fraction
    double threshold = 0.05;     // the threshold the interval is held against, as a fraction
    Verdict verdict = Verdict::NoChange;
};

// Compares this run's samples `now` with the saved `base` (both in one
// clock: `cpu` says which), with `noise` (a fraction) as the least threshold.
Comparison compare_with_baseline(const std::string& baseline, const std::vector<double>& base,
                                 const std::vector<double>& now, bool cpu, double noise);
// "    baseline <name>: +101.23 % (95 % CI ...), p = ..., ...: regressed (...)\n"
std::string comparison_line(const Comparison& c);
// The comparison as a JSON object.
std::string comparison_json(const Comparison& c);
// A regression whose whole interval lies above `threshold` (a fraction).
bool is_failing_regression(const Comparison& c, double threshold);
std::string regression_message(const Comparison& c, double threshold_pct);

}  // namespace zevatest
