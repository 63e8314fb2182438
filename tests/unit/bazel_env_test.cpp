/*
 * Checks how Bazel's test environment is read: sharding from the two shard variables, the report
 * file from ZEVA_TEST_JUNIT_FILE or XML_OUTPUT_FILE, and the filter from TESTBRIDGE_TEST_ONLY.
 * parse_sharding takes the values directly, while the readers see variables set and unset through
 * ScopedEnv.
 */
#include "options/bazel.hpp"

#include "scoped_env.hpp"

#include <gtest/gtest.h>

using namespace zevatest;
using zevatest::fakes::ScopedEnv;

namespace {

using Opt = std::optional<std::string>;

}  // namespace

// Both variables absent means no sharding, not an error. The index must stay below the total.
TEST(BazelEnv, ShardingValues) {
    struct Case {
        Opt total;
        Opt index;
        std::optional<Sharding> expected;
    };
    const Case valid[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {"1", "0", Sharding{1, 0}},
        {"3", "2", Sharding{3, 2}},
        {"10", "0", Sharding{10, 0}},
    };
    for (const Case& c : valid) {
        auto r = parse_sharding(c.total, c.index);
        // Stops at the first rejected row, before value() is read.
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_EQ(r.value(), c.expected) << c.total.value_or("-") << "/" << c.index.value_or("-");
    }
}

// Either variable alone is an error, and so are zero, empty, negative or non-numeric values and an
// index equal to or above the total. Each message quotes the offending value in backticks.
TEST(BazelEnv, InvalidShardingNamesTheProblem) {
    struct Case {
        Opt total;
        Opt index;
        const char* message_part;
    };
    const Case invalid[] = {
        {"3", std::nullopt, "TEST_SHARD_INDEX is not"},
        {std::nullopt, "0", "TEST_TOTAL_SHARDS is not"},
        {"0", "0", "TEST_TOTAL_SHARDS is `0`"},
        {"three", "0", "TEST_TOTAL_SHARDS is `three`"},
        {"", "0", "TEST_TOTAL_SHARDS is ``"},
        {"-1", "0", "TEST_TOTAL_SHARDS is `-1`"},
        {"3", "x", "TEST_SHARD_INDEX is `x`"},
        {"3", "-1", "TEST_SHARD_INDEX is `-1`"},
        {"3", "3", "should be less than TEST_TOTAL_SHARDS (`3`)"},
        {"3", "4", "TEST_SHARD_INDEX is `4`"},
    };
    for (const Case& c : invalid) {
        auto r = parse_sharding(c.total, c.index);
        // Stops the loop on an accepted row, so error() is read only from a failed result.
        ASSERT_FALSE(r.ok()) << c.total.value_or("-") << "/" << c.index.value_or("-");
        EXPECT_NE(r.error().message.find(c.message_part), std::string::npos) << r.error().message;
    }
}

// The suite name is the last part of the program path: "out/bin/unit_tests" gives "unit_tests".
TEST(BazelEnv, ReportFilePathAndSuiteName) {
    ScopedEnv env;
    env.unset("ZEVA_TEST_JUNIT_FILE").unset("XML_OUTPUT_FILE");
    EXPECT_FALSE(report_file_from_env("prog"));

    env.set("XML_OUTPUT_FILE", "bazel.xml");
    auto r = report_file_from_env("out/bin/unit_tests");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, "bazel.xml");
    EXPECT_EQ(r->suite_name, "unit_tests");

    // Our own variable wins; an empty one names no file.
    env.set("ZEVA_TEST_JUNIT_FILE", "ours.xml");
    EXPECT_EQ(report_file_from_env("p")->path, "ours.xml");
    // An empty variable counts as unset, so the lookup falls through to XML_OUTPUT_FILE, and then
    // to no file once that is empty too.
    env.set("ZEVA_TEST_JUNIT_FILE", "");
    EXPECT_EQ(report_file_from_env("p")->path, "bazel.xml");
    env.set("XML_OUTPUT_FILE", "");
    EXPECT_FALSE(report_file_from_env("p"));
}

TEST(BazelEnv, TestOnlyFilter) {
    ScopedEnv env;
    env.unset("TESTBRIDGE_TEST_ONLY");
    EXPECT_FALSE(test_only_filter_from_env());
    // An empty filter value gives no filter, the same as an unset one.
    env.set("TESTBRIDGE_TEST_ONLY", "");
    EXPECT_FALSE(test_only_filter_from_env());
    env.set("TESTBRIDGE_TEST_ONLY", "strutil::trim");
    EXPECT_EQ(test_only_filter_from_env(), Opt("strutil::trim"));
}
