// Statistics over benchmark samples.
#pragma once

#include <zevatest/types.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zevatest::stats {

// One statistic of a Summary: its name, where it is kept, and how it is
// computed from the samples. Summary::make, the monitor's records and
// equality of measurements all go through this table, in its order.
struct SummaryField {
    const char* name;
    double& (*at)(Summary& s);
    double (*compute)(const double* samples, std::size_t n);
};
std::span<const SummaryField> summary_fields();
inline double field_value(const Summary& s, const SummaryField& f) { return f.at(const_cast<Summary&>(s)); }
// True when every statistic is equal (a NaN equals nothing).
bool same_summary(const Summary& a, const Summary& b);

double sum(const double* s, std::size_t n);
double min(const double* s, std::size_t n);
double max(const double* s, std::size_t n);
double mean(const double* s, std::size_t n);
double median(const double* s, std::size_t n);
double var(const double* s, std::size_t n);
double std_dev(const double* s, std::size_t n);
double std_dev_pct(const double* s, std::size_t n);
double median_abs_dev(const double* s, std::size_t n);
double median_abs_dev_pct(const double* s, std::size_t n);
double percentile(const double* s, std::size_t n, double pct);
void quartiles(const double* s, std::size_t n, double out[3]);
double iqr(const double* s, std::size_t n);

double percentile_of_sorted(const double* sorted, std::size_t n, double pct);
void local_sort(double* s, std::size_t n);

// Samples outside Tukey's fences: beyond 1.5 interquartile ranges from the
// quartiles (mild) and beyond 3 (severe, counted in the mild ones too).
struct Outliers {
    std::size_t low_mild = 0, high_mild = 0, low_severe = 0, high_severe = 0;
    std::size_t total() const { return low_mild + high_mild; }
};
Outliers tukey_outliers(const double* s, std::size_t n);

// Two-sided p-value of the Mann-Whitney U test that a and b come from one
// distribution (normal approximation with tie and continuity correction;
// 1 when either list is empty).
double mann_whitney_p(const std::vector<double>& a, const std::vector<double>& b);

// The relative change of the median from `base` to `now` (0.1: 10 % more)
// with a percentile bootstrap confidence interval at `level` (0.95), from
// a fixed seed so that one pair of lists always gives one interval.
struct MedianChange {
    double change = 0, low = 0, high = 0;
};
MedianChange median_change(const std::vector<double>& base, const std::vector<double>& now, double level);

}  // namespace zevatest::stats
