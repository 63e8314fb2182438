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

double percentile_of_sorted(const double* sorted, std::size_t n, double pct) {
    if (n == 1) return sorted[0];
    require_nonempty_sorted(n);
    if (!(pct >= 0.0)) assertion_failed("zero <= pct");
    if (!(pct <= 100.0)) assertion_failed("pct <= hundred");
    if (pct == 100.0) return sorted[n - 1];
    const double rank = (pct / 100.0) * static_cast<double>(n - 1);
    return interpolate(sorted, n, rank);
}

void local_sort(double* s, std::size_t n) {
    std::stable_sort(s, s + n, [](double a, double b) { return total_order_key(a) < total_order_key(b); });
}

}  // namespace zevatest::stats

namespace zevatest {

Summary Summary::make(const double* samples, std::size_t n) {
    Summary r;
    r.sum = stats::sum(samples, n);
    r.min = stats::min(samples, n);
    r.max = stats::max(samples, n);
    r.mean = stats::mean(samples, n);
    r.median = stats::median(samples, n);
    r.var = stats::var(samples, n);
    r.std_dev = stats::std_dev(samples, n);
    r.std_dev_pct = stats::std_dev_pct(samples, n);
    r.median_abs_dev = stats::median_abs_dev(samples, n);
    r.median_abs_dev_pct = stats::median_abs_dev_pct(samples, n);
    stats::quartiles(samples, n, r.quartiles);
    r.iqr = stats::iqr(samples, n);
    return r;
}

}  // namespace zevatest
