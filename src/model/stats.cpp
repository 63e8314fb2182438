/*
 * Descriptive statistics over raw double arrays, plus tools that compare two sets of benchmark
 * samples. Sorting goes through local_sort's IEEE totalOrder, and median, percentiles and
 * quartiles work on sorted copies, leaving callers' samples untouched. Summary::make fills every
 * member by walking kFields, which pairs each Summary member with the function computing it, and
 * same_summary walks the same table to compare. Empty input panics in min, max, median, percentile
 * and quartiles.
 */
#include "model/stats.hpp"

#include <zevatest/panic.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zevatest::stats {

namespace {

[[noreturn]] void assertion_failed(const char* condition,
                                   detail::Location loc = detail::Location::current()) {
    detail::panic_at(std::string("assertion failed: ") + condition, loc);
}

// The default location is taken where a stats function calls this helper and is passed on, so the
// panic names that caller's line.
void require_nonempty_self(std::size_t n, detail::Location loc = detail::Location::current()) {
    if (n == 0) assertion_failed("!self.is_empty()", loc);
}

void require_nonempty_sorted(std::size_t n, detail::Location loc = detail::Location::current()) {
    if (n == 0) assertion_failed("!sorted_samples.is_empty()", loc);
}

// The key under which signed comparison of doubles is IEEE 754 totalOrder:
// negative patterns get every bit but the sign flipped.
std::int64_t total_order_key(double x) {
    std::int64_t b;
    std::memcpy(&b, &x, sizeof b);
    // b >> 63 is all ones for a negative pattern and zero otherwise; shifting it unsigned by one
    // clears the sign bit, so the XOR flips only the other bits. Larger negatives then get smaller
    // keys, and -0.0 sorts before +0.0.
    return b ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(b >> 63) >> 1);
}

std::vector<double> sorted_copy(const double* s, std::size_t n) {
    std::vector<double> v(s, s + n);
    local_sort(v.data(), v.size());
    return v;
}

// Linear interpolation at `rank` (0 <= rank <= n - 1) in a sorted list of
// at least two samples.
double interpolate(const double* sorted, std::size_t n, double rank) {
    // Example: sorted {10, 20, 30} at rank 0.5 gives k 0, d 0.5 and 10 + (20 - 10) * 0.5 = 15.
    const double lrank = std::floor(rank);
    const double d = rank - lrank;
    const auto k = static_cast<std::size_t>(lrank);
    // Rounding can lift the rank of a percentage just below 100 onto the
    // last index; the value there is the last sample.
    if (k + 1 >= n) return sorted[n - 1];
    const double lo = sorted[k];
    const double hi = sorted[k + 1];
    return (hi - lo) * d + lo;
}

double nan_ignoring_min(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b < a ? b : a;
}

double nan_ignoring_max(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b > a ? b : a;
}

}  // namespace

// Each sample is two-summed against every partial, larger magnitude first so lo is the exact
// rounding error, and nonzero errors are kept. For {1e16, 1.0, -1e16} the partials end as {1, 0}
// and the result is 1, where plain addition gives 0.
double sum(const double* s, std::size_t n) {
    // Shewchuk's exact partial sums: the partials are non-overlapping and
    // their exact sum is the exact sum of the samples seen so far.
    std::vector<double> partials;
    for (std::size_t idx = 0; idx < n; ++idx) {
        double x = s[idx];
        std::size_t j = 0;
        for (std::size_t i = 0; i < partials.size(); ++i) {
            double y = partials[i];
            if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
            const double hi = x + y;
            const double lo = y - (hi - x);
            if (lo != 0.0) partials[j++] = lo;
            x = hi;
        }
        if (j == partials.size()) {
            partials.push_back(x);
        } else {
            partials[j] = x;
            partials.resize(j + 1);
        }
    }
    double total = 0.0;
    for (double p : partials) total += p;
    return total;
}

double min(const double* s, std::size_t n) {
    require_nonempty_self(n);
    double m = s[0];
    // NaNs are skipped, so the result is NaN only when every sample is NaN; max works the same
    // way.
    for (std::size_t i = 0; i < n; ++i) m = nan_ignoring_min(m, s[i]);
    return m;
}

double max(const double* s, std::size_t n) {
    require_nonempty_self(n);
    double m = s[0];
    for (std::size_t i = 0; i < n; ++i) m = nan_ignoring_max(m, s[i]);
    return m;
}

double mean(const double* s, std::size_t n) { return sum(s, n) / static_cast<double>(n); }

double median(const double* s, std::size_t n) { return percentile(s, n, 50.0); }

// Sample variance with the n - 1 divisor. Example {1, 2, 3}: mean 2, squared deviations sum to 2,
// variance 2 / 2 = 1.
double var(const double* s, std::size_t n) {
    if (n < 2) return 0.0;
    const double m = mean(s, n);
    double acc = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = s[i] - m;
        acc += d * d;
    }
    return acc / static_cast<double>(n - 1);
}

double std_dev(const double* s, std::size_t n) { return std::sqrt(var(s, n)); }

double std_dev_pct(const double* s, std::size_t n) { return (std_dev(s, n) / mean(s, n)) * 100.0; }

// Example {1, 2, 3, 4, 100}: median 3, absolute deviations {2, 1, 0, 1, 97} with median 1, result
// 1.4826.
double median_abs_dev(const double* s, std::size_t n) {
    const double med = median(s, n);
    std::vector<double> abs_devs(n);
    for (std::size_t i = 0; i < n; ++i) abs_devs[i] = std::fabs(med - s[i]);
    // The scale factor makes the deviation comparable with the standard
    // deviation of normally distributed samples.
    return median(abs_devs.data(), abs_devs.size()) * 1.4826;
}

double median_abs_dev_pct(const double* s, std::size_t n) {
    return (median_abs_dev(s, n) / median(s, n)) * 100.0;
}

double percentile(const double* s, std::size_t n, double pct) {
    const std::vector<double> sorted = sorted_copy(s, n);
    return percentile_of_sorted(sorted.data(), sorted.size(), pct);
}

// Example {1, 2, 3, 4}: ranks 0.75, 1.5 and 2.25 give 1.75, 2.5 and 3.25. One sample is returned
// three times because interpolate needs two.
void quartiles(const double* s, std::size_t n, double out[3]) {
    require_nonempty_sorted(n);
    const std::vector<double> sorted = sorted_copy(s, n);
    if (n == 1) {
        out[0] = out[1] = out[2] = sorted[0];
        return;
    }
    const double last = static_cast<double>(n - 1);
    out[0] = interpolate(sorted.data(), n, 0.25 * last);
    out[1] = interpolate(sorted.data(), n, 0.5 * last);
    out[2] = interpolate(sorted.data(), n, 0.75 * last);
}

double iqr(const double* s, std::size_t n) {
    double q[3];
    quartiles(s, n, q);
    return q[2] - q[0];
}

// A single sample returns before the range checks, so any pct is then accepted. The negated
// comparisons also reject a NaN pct. Example: 11 samples at pct 90 give rank 9.0, the tenth
// sample.
double percentile_of_sorted(const double* sorted, std::size_t n, double pct) {
    if (n == 1) return sorted[0];
    require_nonempty_sorted(n);
    if (!(pct >= 0.0)) assertion_failed("zero <= pct");
    if (!(pct <= 100.0)) assertion_failed("pct <= hundred");
    if (pct == 100.0) return sorted[n - 1];
    const double rank = (pct / 100.0) * static_cast<double>(n - 1);
    return interpolate(sorted, n, rank);
}

// Comparing keys gives a total order even with NaNs, so the sort is well defined for any input.
void local_sort(double* s, std::size_t n) {
    std::stable_sort(s, s + n, [](double a, double b) { return total_order_key(a) < total_order_key(b); });
}

}  // namespace zevatest::stats

namespace zevatest::stats {

namespace {

// The I-th quartile (0, 1, 2) of the samples.
template <int I>
double quartile(const double* s, std::size_t n) {
    double q[3];
    quartiles(s, n, q);
    return q[I];
}

// Each entry pairs a name, an accessor for the matching Summary member and the function computing
// it; the quartile entries each recompute all three quartiles and keep one.
constexpr SummaryField kFields[] = {
    {"sum", [](Summary& s) -> double& { return s.sum; }, sum},
    {"min", [](Summary& s) -> double& { return s.min; }, min},
    {"max", [](Summary& s) -> double& { return s.max; }, max},
    {"mean", [](Summary& s) -> double& { return s.mean; }, mean},
    {"median", [](Summary& s) -> double& { return s.median; }, median},
    {"var", [](Summary& s) -> double& { return s.var; }, var},
    {"std_dev", [](Summary& s) -> double& { return s.std_dev; }, std_dev},
    {"std_dev_pct", [](Summary& s) -> double& { return s.std_dev_pct; }, std_dev_pct},
    {"median_abs_dev", [](Summary& s) -> double& { return s.median_abs_dev; }, median_abs_dev},
    {"median_abs_dev_pct", [](Summary& s) -> double& { return s.median_abs_dev_pct; }, median_abs_dev_pct},
    {"quartile_1", [](Summary& s) -> double& { return s.quartiles[0]; }, quartile<0>},
    {"quartile_2", [](Summary& s) -> double& { return s.quartiles[1]; }, quartile<1>},
    {"quartile_3", [](Summary& s) -> double& { return s.quartiles[2]; }, quartile<2>},
    {"iqr", [](Summary& s) -> double& { return s.iqr; }, iqr},
};

// splitmix64: a small deterministic generator for the bootstrap.
std::uint64_t next_random(std::uint64_t& state) {
    // The same starting state always yields the same sequence, which makes median_change
    // repeatable.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Draws scratch.size() values with replacement, so `from` must be nonempty. nth_element leaves
// only smaller-or-equal values before mid, so for an even size the lower middle is their largest.
double resampled_median(const std::vector<double>& from, std::vector<double>& scratch, std::uint64_t& state) {
    for (double& x : scratch) x = from[next_random(state) % from.size()];
    const auto mid = scratch.begin() + static_cast<std::ptrdiff_t>(scratch.size() / 2);
    std::nth_element(scratch.begin(), mid, scratch.end());
    if (scratch.size() % 2 == 1) return *mid;
    const double upper = *mid;
    return (*std::max_element(scratch.begin(), mid) + upper) / 2.0;
}

}  // namespace

std::span<const SummaryField> summary_fields() { return kFields; }

bool same_summary(const Summary& a, const Summary& b) {
    for (const SummaryField& f : kFields)
        if (!(field_value(a, f) == field_value(b, f))) return false;
    return true;
}

// Fewer than four samples report none. A severe outlier is also counted as mild. Example {1, 2, 3,
// 4, 100}: quartiles 2 and 4, spread 2, so 100 passes both fences 7 and 10.
Outliers tukey_outliers(const double* s, std::size_t n) {
    Outliers o;
    if (n < 4) return o;
    double q[3];
    quartiles(s, n, q);
    const double spread = q[2] - q[0];
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] < q[0] - 1.5 * spread) ++o.low_mild;
        if (s[i] > q[2] + 1.5 * spread) ++o.high_mild;
        if (s[i] < q[0] - 3.0 * spread) ++o.low_severe;
        if (s[i] > q[2] + 3.0 * spread) ++o.high_severe;
    }
    return o;
}

// Normal approximation with tie-corrected variance and a 0.5 continuity correction, two-sided.
// Equal values at positions i to j - 1 share the mean of ranks i + 1 through j. An empty side, or
// all values tied so the variance is zero, gives 1.
double mann_whitney_p(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.empty() || b.empty()) return 1.0;
    struct Item {
        double v;
        bool from_a;
    };
    std::vector<Item> all;
    all.reserve(a.size() + b.size());
    for (double x : a) all.push_back({x, true});
    for (double x : b) all.push_back({x, false});
    std::sort(all.begin(), all.end(), [](const Item& l, const Item& r) { return l.v < r.v; });
    const double n1 = static_cast<double>(a.size());
    const double n2 = static_cast<double>(b.size());
    const double n = n1 + n2;
    double rank_sum_a = 0, tie_term = 0;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j < all.size() && all[j].v == all[i].v) ++j;
        const double avg_rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2.0;
        const double t = static_cast<double>(j - i);
        tie_term += t * t * t - t;
        for (std::size_t k = i; k < j; ++k)
            if (all[k].from_a) rank_sum_a += avg_rank;
        i = j;
    }
    const double u = rank_sum_a - n1 * (n1 + 1) / 2.0;
    const double mean_u = n1 * n2 / 2.0;
    const double var_u = n1 * n2 / 12.0 * ((n + 1) - tie_term / (n * (n - 1)));
    if (!(var_u > 0)) return 1.0;
    const double z = std::max(std::fabs(u - mean_u) - 0.5, 0.0) / std::sqrt(var_u);
    return std::erfc(z / std::sqrt(2.0));
}

// Base median 100 and now 110 give change 0.10. Bounds come from 2000 seeded bootstrap resamples,
// so equal inputs give equal bounds; level 0.95 takes the 2.5th and 97.5th percentiles, and a
// level outside 0 to 1 makes the percentile checks panic.
MedianChange median_change(const std::vector<double>& base, const std::vector<double>& now, double level) {
    MedianChange r;
    if (base.empty() || now.empty()) return r;
    const double m0 = median(base.data(), base.size());
    r.change = m0 != 0 ? median(now.data(), now.size()) / m0 - 1.0 : 0.0;
    constexpr std::size_t kRounds = 2000;
    std::vector<double> changes;
    changes.reserve(kRounds);
    std::vector<double> sb(base.size()), sn(now.size());
    std::uint64_t state = 0x5EED;
    for (std::size_t i = 0; i < kRounds; ++i) {
        const double b = resampled_median(base, sb, state);
        const double c = resampled_median(now, sn, state);
        if (b != 0) changes.push_back(c / b - 1.0);
    }
    if (changes.empty()) return r;
    std::sort(changes.begin(), changes.end());
    const double tail = (1.0 - level) / 2.0 * 100.0;
    r.low = percentile_of_sorted(changes.data(), changes.size(), tail);
    r.high = percentile_of_sorted(changes.data(), changes.size(), 100.0 - tail);
    return r;
}

}  // namespace zevatest::stats

namespace zevatest {

// Zero samples panic at min, the first field that checks for emptiness.
Summary Summary::make(const double* samples, std::size_t n) {
    Summary r;
    for (const stats::SummaryField& f : stats::summary_fields()) f.at(r) = f.compute(samples, n);
    return r;
}

}  // namespace zevatest
