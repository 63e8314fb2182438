/*
 * Unit tests for the statistics module: the summary of a sample set, exact summation, sample
 * variance, NaN-skipping min and max, percentiles and quartiles by linear interpolation, the
 * total-order sort, Tukey outlier counts, the Mann-Whitney p-value and the median-change interval.
 * Samples go in as pointer and count, or as a vector, and the tests also check that the caller's
 * buffer is left as it was. Most expectations compare doubles exactly, so they fix the order of
 * arithmetic steps as well as the formulas. Broken preconditions surface as a Panic, whose text
 * panic_message returns for comparison.
 */
#include "model/stats.hpp"

#include <zevatest/zevatest.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace zevatest;

namespace {

// Quiet NaN and infinity, used to probe sorting, min, max and percentile edge cases.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The message of the Panic that `f` throws, or "<no panic>".
std::string panic_message(const std::function<void()>& f) {
    // Runs f and returns the Panic's text; any other exception propagates.
    try {
        f();
    } catch (const Panic& p) {
        return p.message();
    }
    // Makes a call that does not panic fail the comparison instead of passing silently.
    return "<no panic>";
}

// The raw bit pattern, so -0.0 and 0.0 or two different NaNs count as different; memcpy copies the
// bytes without breaking aliasing rules.
std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

}  // namespace

// Sorted, the samples are 1, 2, 3, 4.
TEST(StatsSummary, FourSamples) {
    const std::vector<double> s = {4, 1, 3, 2};
    const Summary r = Summary::make(s);
    EXPECT_EQ(r.sum, 10.0);
    EXPECT_EQ(r.min, 1.0);
    EXPECT_EQ(r.max, 4.0);
    EXPECT_EQ(r.mean, 2.5);
    EXPECT_EQ(r.median, 2.5);
    // Squared deviations from 2.5 sum to 2.25 + 0.25 + 0.25 + 2.25 = 5, divided by n - 1 = 3.
    EXPECT_EQ(r.var, 1.6666666666666667);
    EXPECT_EQ(r.std_dev, std::sqrt(1.6666666666666667));
    // The percentage fields divide by the mean, 2.5.
    EXPECT_EQ(r.std_dev_pct, std::sqrt(1.6666666666666667) / 2.5 * 100.0);
    // Absolute deviations from 2.5 are 1.5, 0.5, 0.5, 1.5: median 1.0.
    EXPECT_EQ(r.median_abs_dev, 1.4826);
    EXPECT_EQ(r.median_abs_dev_pct, 1.4826 / 2.5 * 100.0);
    // Ranks 0.75, 1.5 and 2.25 over 1, 2, 3, 4 interpolate to 1.75, 2.5 and 3.25; the IQR is 3.25
    // - 1.75.
    EXPECT_EQ(r.quartiles[0], 1.75);
    EXPECT_EQ(r.quartiles[1], 2.5);
    EXPECT_EQ(r.quartiles[2], 3.25);
    EXPECT_EQ(r.iqr, 1.5);
}

TEST(StatsSummary, OneSample) {
    for (double x : {3.5, -2.0, 0.0}) {
        SCOPED_TRACE(x);
        // The pointer-and-count form of make, over a single value.
        const Summary r = Summary::make(&x, 1);
        for (double v : {r.sum, r.min, r.max, r.mean, r.median, r.quartiles[0], r.quartiles[1], r.quartiles[2]}) {
            EXPECT_EQ(v, x);
        }
        // Variance of one sample is 0.0 rather than a division by n - 1 = 0.
        EXPECT_EQ(r.var, 0.0);
        EXPECT_EQ(r.std_dev, 0.0);
        EXPECT_EQ(r.median_abs_dev, 0.0);
        EXPECT_EQ(r.iqr, 0.0);
        if (x == 0.0) {
            // The percentage fields divide by the mean, so 0.0 / 0.0 gives NaN when the only
            // sample is zero.
            EXPECT_TRUE(std::isnan(r.std_dev_pct));
            EXPECT_TRUE(std::isnan(r.median_abs_dev_pct));
        } else {
            EXPECT_EQ(r.std_dev_pct, 0.0);
            EXPECT_EQ(r.median_abs_dev_pct, 0.0);
        }
    }
}

TEST(StatsSummary, LeavesCallersSamplesUnchanged) {
    // NaN, -0.0 and -inf make any in-place sort visible; the bit comparison catches even a -0.0
    // turned into 0.0.
    const std::vector<double> original = {5.0, kNaN, -0.0, 1.0, -kInf, 0.0, 3.0};
    std::vector<double> s = original;
    auto unchanged = [&] {
        ASSERT_EQ(s.size(), original.size());
        for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(bits(s[i]), bits(original[i])) << i;
    };
    (void)Summary::make(s);
    unchanged();
    (void)stats::percentile(s.data(), s.size(), 30.0);
    unchanged();
    double q[3];
    stats::quartiles(s.data(), s.size(), q);
    unchanged();
    (void)stats::median_abs_dev(s.data(), s.size());
    unchanged();
}

TEST(StatsSum, ExactPartialSums) {
    const std::vector<double> cancel = {1e100, 1.0, -1e100};
    // Naive left-to-right addition would lose the 1.0 inside 1e100 and give 0.
    EXPECT_EQ(stats::sum(cancel.data(), cancel.size()), 1.0);
    // The mean is the exact sum divided by the count, here 1 / 3.
    EXPECT_EQ(stats::mean(cancel.data(), cancel.size()), 1.0 / 3.0);

    // Naive accumulation gives 0.9999999999999999; the exact sum rounds to 1.
    const std::vector<double> tenths(10, 0.1);
    EXPECT_EQ(stats::sum(tenths.data(), tenths.size()), 1.0);

    const std::vector<double> mixed = {1.0, 1e16, 1.0, -1e16};
    EXPECT_EQ(stats::sum(mixed.data(), mixed.size()), 2.0);

    // An empty sum is 0.0 without a panic, unlike min and max.
    EXPECT_EQ(stats::sum(nullptr, 0), 0.0);
    // The partials are added to +0.0, so a lone -0.0 sums to +0.0.
    const double neg_zero = -0.0;
    EXPECT_EQ(bits(stats::sum(&neg_zero, 1)), bits(0.0));
}

TEST(StatsVar, SampleVarianceDividesByNMinusOne) {
    const std::vector<double> s = {2, 4, 4, 4, 5, 5, 7, 9};
    // The mean is 5 and the squared deviations sum to 32; dividing by n - 1 = 7 gives sample
    // variance.
    EXPECT_EQ(stats::var(s.data(), s.size()), 32.0 / 7.0);
    const double one = 42.0;
    // One sample and no samples both give 0.0 rather than a division by zero.
    EXPECT_EQ(stats::var(&one, 1), 0.0);
    EXPECT_EQ(stats::var(nullptr, 0), 0.0);
}

TEST(StatsMinMax, IgnoreNaN) {
    const std::vector<double> s = {kNaN, 3.0, kNaN, -1.0, 2.0, kNaN};
    // NaN entries are skipped when looking for the extremes.
    EXPECT_EQ(stats::min(s.data(), s.size()), -1.0);
    EXPECT_EQ(stats::max(s.data(), s.size()), 3.0);
    const std::vector<double> all_nan = {kNaN, kNaN};
    // With nothing but NaN there is no number to pick, so NaN comes back.
    EXPECT_TRUE(std::isnan(stats::min(all_nan.data(), all_nan.size())));
    EXPECT_TRUE(std::isnan(stats::max(all_nan.data(), all_nan.size())));
    // NaN spreads through the sum and what depends on it.
    EXPECT_TRUE(std::isnan(stats::mean(s.data(), s.size())));
    EXPECT_TRUE(std::isnan(stats::var(s.data(), s.size())));
}

TEST(StatsMedianAbsDev, ScaledMedianOfDeviations) {
    // Median 2; deviations 1, 1, 0, 0, 2, 4, 7; their median 1.
    const std::vector<double> s = {1, 1, 2, 2, 4, 6, 9};
    // The median of deviations, 1, times the 1.4826 scale.
    EXPECT_EQ(stats::median_abs_dev(s.data(), s.size()), 1.4826);
    // The percentage divides by the median, 2, not by the mean.
    EXPECT_EQ(stats::median_abs_dev_pct(s.data(), s.size()), 1.4826 / 2.0 * 100.0);
}

TEST(StatsPercentile, Interpolates) {
    // Sorted 0, 1, 4, 9; the rank is pct / 100 * (n - 1), so 50 gives rank 1.5 and 1 + 0.5 * (4 -
    // 1) = 2.5.
    const std::vector<double> s = {9, 0, 4, 1};
    EXPECT_EQ(stats::percentile(s.data(), s.size(), 0.0), 0.0);
    EXPECT_EQ(stats::percentile(s.data(), s.size(), 50.0), 2.5);
    EXPECT_EQ(stats::percentile(s.data(), s.size(), 100.0), 9.0);
    // The rank is (10 / 100) * 3 = 0.30000000000000004; computing 10 * 3 / 100
    // instead would give 0.3.
    EXPECT_EQ(stats::percentile(s.data(), s.size(), 10.0), 0.30000000000000004);
}

TEST(StatsPercentile, EndPoints) {
    const std::vector<double> one_inf = {1.0, kInf};
    // At 100 the last sample is returned as is, so no infinity is multiplied by zero.
    EXPECT_EQ(stats::percentile_of_sorted(one_inf.data(), 2, 100.0), kInf);
    // (inf - 1) * 0.0 + 1 is NaN: the lower end is interpolated too.
    EXPECT_TRUE(std::isnan(stats::percentile_of_sorted(one_inf.data(), 2, 0.0)));
    const std::vector<double> three = {1, 2, 3};
    EXPECT_EQ(stats::percentile_of_sorted(three.data(), 3, 100.0), 3.0);
}

TEST(StatsPercentile, SingleElementIgnoresPct) {
    const double x = 7.25;
    for (double pct : {-5.0, 0.0, 50.0, 100.0, 1000.0, kNaN, -kInf}) {
        // One sample is returned for any pct, even NaN or out of range, because the pct checks
        // only run with two or more samples.
        EXPECT_EQ(stats::percentile_of_sorted(&x, 1, pct), x) << pct;
    }
}

TEST(StatsPercentile, RejectsBadInput) {
    const std::vector<double> two = {1, 2};
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    // Emptiness is checked before pct, so an empty input with a bad pct still reports emptiness.
    const Case cases[] = {
        {"empty", [] { (void)stats::percentile_of_sorted(nullptr, 0, 50.0); },
         "assertion failed: !sorted_samples.is_empty()"},
        {"empty, bad pct", [] { (void)stats::percentile_of_sorted(nullptr, 0, -1.0); },
         "assertion failed: !sorted_samples.is_empty()"},
        {"negative", [&] { (void)stats::percentile_of_sorted(two.data(), 2, -0.5); }, "assertion failed: zero <= pct"},
        {"NaN", [&] { (void)stats::percentile_of_sorted(two.data(), 2, kNaN); }, "assertion failed: zero <= pct"},
        {"above 100", [&] { (void)stats::percentile_of_sorted(two.data(), 2, 100.5); },
         "assertion failed: pct <= hundred"},
        {"infinite", [&] { (void)stats::percentile(two.data(), 2, kInf); }, "assertion failed: pct <= hundred"},
    };
    for (const Case& c : cases) EXPECT_EQ(panic_message(c.call), c.message) << c.what;
}

TEST(StatsEmpty, PreconditionMessages) {
    const char* self_empty = "assertion failed: !self.is_empty()";
    const char* sorted_empty = "assertion failed: !sorted_samples.is_empty()";
    double q[3];
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    // min, max and Summary::make name "self" in their message; the functions that sort first name
    // "sorted_samples".
    const Case cases[] = {
        {"Summary::make", [] { (void)Summary::make(nullptr, 0); }, self_empty},
        {"min", [] { (void)stats::min(nullptr, 0); }, self_empty},
        {"max", [] { (void)stats::max(nullptr, 0); }, self_empty},
        {"median", [] { (void)stats::median(nullptr, 0); }, sorted_empty},
        {"percentile", [] { (void)stats::percentile(nullptr, 0, 25.0); }, sorted_empty},
        {"median_abs_dev", [] { (void)stats::median_abs_dev(nullptr, 0); }, sorted_empty},
        {"quartiles", [&] { stats::quartiles(nullptr, 0, q); }, sorted_empty},
        {"iqr", [] { (void)stats::iqr(nullptr, 0); }, sorted_empty},
    };
    for (const Case& c : cases) EXPECT_EQ(panic_message(c.call), c.message) << c.what;
}

TEST(StatsQuartiles, Interpolates) {
    // Sorted 0, 10, ..., 50.
    const std::vector<double> s = {10, 0, 30, 20, 40, 50};
    double q[3];
    stats::quartiles(s.data(), s.size(), q);
    // Ranks 1.25, 2.5 and 3.75 over 0, 10, ..., 50.
    EXPECT_EQ(q[0], 12.5);
    EXPECT_EQ(q[1], 25.0);
    EXPECT_EQ(q[2], 37.5);
    // 37.5 - 12.5.
    EXPECT_EQ(stats::iqr(s.data(), s.size()), 25.0);
}

TEST(StatsLocalSort, TotalOrder) {
    // Negating a quiet NaN sets its sign bit, giving a NaN that must sort first.
    const double neg_nan = -kNaN;
    ASSERT_TRUE(std::signbit(neg_nan));
    std::vector<double> s = {kNaN, 1.0, 0.0, kInf, -0.0, neg_nan, -1.0, -kInf, 0.0, -0.0};
    stats::local_sort(s.data(), s.size());
    // A total order over the bit patterns: negative NaN, -inf, -1, both -0.0 ahead of both 0.0,
    // then 1, inf and positive NaN last.
    const std::vector<double> expected = {neg_nan, -kInf, -1.0, -0.0, -0.0, 0.0, 0.0, 1.0, kInf, kNaN};
    ASSERT_EQ(s.size(), expected.size());
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(bits(s[i]), bits(expected[i])) << i;
}

TEST(StatsLocalSort, ZerosAndNaN) {
    // Both input orders give -0.0 first, so the sort does not just keep the input order of equal
    // zeros.
    for (const auto& input : {std::vector<double>{0.0, -0.0}, std::vector<double>{-0.0, 0.0}}) {
        std::vector<double> s = input;
        stats::local_sort(s.data(), s.size());
        EXPECT_TRUE(std::signbit(s[0]));
        EXPECT_FALSE(std::signbit(s[1]));
    }
    // A positive NaN goes after every number.
    std::vector<double> s = {kNaN, 1.0};
    stats::local_sort(s.data(), s.size());
    EXPECT_EQ(s[0], 1.0);
    EXPECT_TRUE(std::isnan(s[1]));
}

TEST(StatsMedian, NaNSortsLast) {
    // Sorted: 1, 2, 3, NaN; the median lies between 2 and 3, clear of the NaN.
    const std::vector<double> s = {kNaN, 3.0, 1.0, 2.0};
    // The median is the mean of the two middle values, 2 and 3.
    EXPECT_EQ(stats::median(s.data(), s.size()), 2.5);
}

TEST(StatsSummaryFields, MakeFillsEveryFieldAndEqualityComparesEach) {
    const std::vector<double> s{4.0, 1.0, 9.0, 2.5, 7.0};
    // Sorted 1, 2.5, 4, 7, 9: quartile ranks 1, 2 and 3 land exactly on 2.5, 4 and 7.
    const Summary sum = Summary::make(s);
    // The table's order is the record order; every field appears once.
    std::vector<std::string> names;
    // summary_fields pairs each field's name with an accessor; names are collected in table order.
    for (const stats::SummaryField& f : stats::summary_fields()) names.emplace_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"sum", "min", "max", "mean", "median", "var", "std_dev", "std_dev_pct",
                                               "median_abs_dev", "median_abs_dev_pct", "quartile_1", "quartile_2",
                                               "quartile_3", "iqr"}));
    EXPECT_EQ(sum.sum, 23.5);
    EXPECT_EQ(sum.min, 1.0);
    EXPECT_EQ(sum.max, 9.0);
    EXPECT_EQ(sum.median, 4.0);
    EXPECT_EQ(sum.quartiles[0], 2.5);
    EXPECT_EQ(sum.quartiles[2], 7.0);
    // 7.0 - 2.5.
    EXPECT_EQ(sum.iqr, 4.5);
    // Changing any one field makes the summaries differ.
    for (const stats::SummaryField& f : stats::summary_fields()) {
        // A copy must compare equal before its field is changed.
        Summary other = sum;
        EXPECT_TRUE(stats::same_summary(sum, other)) << f.name;
        // at returns a writable reference to the field in the copy, so this changes just that
        // field.
        f.at(other) += 1.0;
        // same_summary has to compare this field, or the copies would still match.
        EXPECT_FALSE(stats::same_summary(sum, other)) << f.name;
    }
}

TEST(StatsTukeyOutliers, MildAndSevereOnEachSide) {
    const struct {
        std::vector<double> s;
        stats::Outliers expect;
    } cases[] = {
        // Quartiles 3 and 7: fences at -3 / 13 (mild) and -9 / 19 (severe).
        {{1, 2, 3, 4, 5, 6, 7, 8, 100}, {0, 1, 0, 1}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 15}, {0, 1, 0, 0}},
        {{-5, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 0, 0, 0}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 0, 0, 0}},
        {{1, 1000, 1}, {0, 0, 0, 0}},  // too few samples to have quartiles worth the name
    };
    for (const auto& c : cases) {
        // Each case's counts are compared field by field.
        const stats::Outliers o = stats::tukey_outliers(c.s.data(), c.s.size());
        EXPECT_EQ(o.low_mild, c.expect.low_mild);
        EXPECT_EQ(o.high_mild, c.expect.high_mild);
        EXPECT_EQ(o.low_severe, c.expect.low_severe);
        EXPECT_EQ(o.high_severe, c.expect.high_severe);
    }
}

TEST(StatsMannWhitney, AgreesWithTheAsymptoticTest) {
    // Reference values: scipy.stats.mannwhitneyu(a, b, use_continuity=True,
    // alternative="two-sided", method="asymptotic").
    const struct {
        std::vector<double> a, b;
        double p;
    } cases[] = {
        {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, 0.012185780355344813},
        {{1, 2, 2, 3, 5, 5, 5}, {2, 4, 5, 6, 6, 7}, 0.1085283022857299},  // ties
        {{3, 1, 2}, {2, 3, 1}, 1.0},
    };
    for (const auto& c : cases) {
        // Swapping the two samples must give the same two-sided p-value.
        EXPECT_NEAR(stats::mann_whitney_p(c.a, c.b), c.p, 1e-12);
        EXPECT_NEAR(stats::mann_whitney_p(c.b, c.a), c.p, 1e-12);  // symmetric
    }
    // An empty side gives p = 1.0.
    EXPECT_EQ(stats::mann_whitney_p({}, {1.0}), 1.0);
    EXPECT_EQ(stats::mann_whitney_p({2.0, 2.0}, {2.0, 2.0}), 1.0);  // all tied: no evidence
}

TEST(StatsMedianChange, RelativeChangeInsideItsInterval) {
    std::vector<double> base, same, doubled;
    for (int i = 0; i < 40; ++i) {
        // Values 100 to 112 in a scattered order, since 7 and 13 share no factor.
        const double x = 100.0 + (i * 7 % 13);  // 100..112, scattered
        base.push_back(x);
        // Shifts of +0.5 or -0.5 leave the median nearly unchanged.
        same.push_back(x + (i % 3 == 0 ? 0.5 : -0.5));
        // Every value doubled, so the median's relative change is exactly 1.0.
        doubled.push_back(2 * x);
    }
    const stats::MedianChange d = stats::median_change(base, doubled, 0.95);
    EXPECT_DOUBLE_EQ(d.change, 1.0);
    EXPECT_LE(d.low, d.change);
    EXPECT_GE(d.high, d.change);
    // The 95% interval for the doubled samples stays well clear of zero.
    EXPECT_GT(d.low, 0.8);  // far from no change
    const stats::MedianChange s = stats::median_change(base, same, 0.95);
    // For the nearly equal samples the interval straddles zero and stays narrow.
    EXPECT_LT(s.low, 0.01);
    EXPECT_GT(s.high, -0.01);
    EXPECT_LT(s.high - s.low, 0.2);
    // One fixed seed: the same lists give the same interval.
    const stats::MedianChange again = stats::median_change(base, doubled, 0.95);
    // The interval bounds match exactly, not just approximately.
    EXPECT_EQ(again.low, d.low);
    EXPECT_EQ(again.high, d.high);
}
