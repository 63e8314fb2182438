/*
 * Checks MetricMap: it starts empty, insert_metric replaces the value and plus_minus of an
 * existing name, entries() iterates in byte order of the names, and stored values come back
 * unchanged, including negative zero, infinities and NaN.
 */
#include "model/metrics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace zevatest;

namespace {

// Collects names in entries()' iteration order, so comparing the result checks the sort.
std::vector<std::string> keys(const MetricMap& m) {
    std::vector<std::string> out;
    for (const auto& [name, metric] : m.entries()) out.push_back(name);
    return out;
}

}  // namespace

TEST(MetricMapTest, StartsEmpty) { EXPECT_TRUE(MetricMap().entries().empty()); }

TEST(MetricMapTest, SameNameReplacesMetric) {
    MetricMap m;
    m.insert_metric("bench::a", 1.0, 0.5);
    m.insert_metric("bench::a", 2.0, 0.25);
    ASSERT_EQ(m.entries().size(), 1u);
    const Metric& got = m.entries().at("bench::a");
    EXPECT_EQ(got.value, 2.0);
    EXPECT_EQ(got.plus_minus, 0.25);
}

TEST(MetricMapTest, SortedByBytes) {
    MetricMap m;
    // "B" precedes every lowercase name, and a prefix such as "a" precedes its extensions. 0x7F
    // sorts above 'b', so "a\x7F" lands after "ab".
    for (const char* name : {"b", "\xC3\xA9", "ab", "B", "a", "a\x7F"}) m.insert_metric(name, 0, 0);
    // Bytes compare unsigned: 0xC3 sorts after every ASCII byte.
    EXPECT_EQ(keys(m), (std::vector<std::string>{"B", "a", "ab", "a\x7F", "b", "\xC3\xA9"}));
}

TEST(MetricMapTest, StoresValuesUnchanged) {
    const double inf = std::numeric_limits<double>::infinity();
    MetricMap m;
    m.insert_metric("neg", -3.5, -0.0);
    m.insert_metric("inf", inf, -inf);
    m.insert_metric("nan", std::nan(""), 1e-300);
    EXPECT_EQ(m.entries().at("neg").value, -3.5);
    // EXPECT_EQ cannot tell -0.0 from 0.0, so the sign bit is checked directly.
    EXPECT_TRUE(std::signbit(m.entries().at("neg").plus_minus));
    EXPECT_EQ(m.entries().at("inf").value, inf);
    EXPECT_EQ(m.entries().at("inf").plus_minus, -inf);
    // NaN compares unequal to itself, so isnan is the only check that works.
    EXPECT_TRUE(std::isnan(m.entries().at("nan").value));
    EXPECT_EQ(m.entries().at("nan").plus_minus, 1e-300);
}
