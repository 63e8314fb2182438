/*
 * Tests how time limits are read from three environment variables, how those limits are looked up
 * and compared by test type, and how durations are printed as text. The fixture unsets all three
 * variables first, so a test sees only the values it sets itself through `ScopedEnv`. Each value
 * is "warn,critical" in milliseconds. Fatal parse errors are run inside `detail::guard_entry` and
 * must exit with code 101, writing a panic header followed by a message.
 */
#include "options/time.hpp"

#include "entry/entry.hpp"
#include "scoped_env.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace zevatest;
using namespace std::chrono_literals;
using zevatest::fakes::ScopedEnv;

namespace {

constexpr const char* kUnit = "ZEVA_TEST_TIME_UNIT";
constexpr const char* kIntegration = "ZEVA_TEST_TIME_INTEGRATION";
constexpr const char* kDoctest = "ZEVA_TEST_TIME_DOCTEST";

class TimeEnvTest : public ::testing::Test {
protected:
    // Unsetting here keeps values in the outer process environment from changing the expected
    // defaults or parse results.
    TimeEnvTest() { env.unset(kUnit).unset(kIntegration).unset(kDoctest); }
    ScopedEnv env;
};

// Only `test_type` is set, because the limit lookups tested below choose their threshold from that
// field alone.
TestDesc desc_of(TestType type) {
    TestDesc d;
    d.test_type = type;
    return d;
}

}  // namespace

TEST_F(TimeEnvTest, ThresholdFromWellFormedValues) {
    struct Case {
        const char* value;
        Duration warn, critical;
    };
    // A leading '+' is accepted, and warn may equal critical, including both being zero.
    const Case cases[] = {
        {"500,2000", 500ms, 2000ms},
        {"100,100", 100ms, 100ms},
        {"+5,+7", 5ms, 7ms},
        {"0,0", 0ms, 0ms},
        {"1234,5678", 1234ms, 5678ms},
    };
    // The same variable is overwritten on each pass, and the streamed value names the input that
    // failed.
    for (const Case& c : cases) {
        env.set(kUnit, c.value);
        EXPECT_EQ(time_threshold_from_env(kUnit), (TimeThreshold{c.warn, c.critical})) << c.value;
    }
}

TEST_F(TimeEnvTest, UnsetOrNotUtf8MeansNoThreshold) {
    EXPECT_EQ(time_threshold_from_env(kUnit), std::nullopt);
    // A value that is not valid UTF-8 counts as unset and gives nullopt instead of exiting.
    env.set(kUnit, "\xFF,1");
    EXPECT_EQ(time_threshold_from_env(kUnit), std::nullopt);
}

TEST_F(TimeEnvTest, HugeLimitsSaturateInsteadOfOverflowing) {
    // 9223372036854 ms fits in `Duration` unchanged, while 18446744073709551615 ms is out of range
    // and clamps to `Duration::max()`.
    env.set(kUnit, "9223372036854,18446744073709551615");
    const std::optional<TimeThreshold> t = time_threshold_from_env(kUnit);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->warn, 9223372036854ms);
    EXPECT_EQ(t->critical, Duration::max());
    // Ordering is checked on the values as written, before saturation.
    env.set(kUnit, "18446744073709551615,18446744073709551614");
    // Both numbers would clamp to `Duration::max()` and compare equal, yet the call still exits,
    // because warn is larger than critical as written.
    EXPECT_EXIT(detail::guard_entry([&] { (void)time_threshold_from_env(kUnit); }), ::testing::ExitedWithCode(101),
                "Test execution warn time should be less or equal to the critical time\n");
}

TEST_F(TimeEnvTest, MalformedValuesAreFatal) {
    struct Case {
        const char* value;
        const char* message_regex;
    };
    // The expected messages show how parsing works. Text is not trimmed, so spaces stay in the
    // reported value. Splitting happens at the first comma, so "1,2,3" reports "2,3". '-' is
    // rejected although '+' is accepted. An empty value fails the two-number check.
    const Case cases[] = {
        {"500", "Duration variable ZEVA_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got 500\n"},
        {"", "Duration variable ZEVA_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but got \n"},
        {"500,", "Duration value in variable ZEVA_TEST_TIME_UNIT is expected to be a number, but got \n"},
        {",500", "Duration value in variable ZEVA_TEST_TIME_UNIT is expected to be a number, but got \n"},
        {" 500,1000", "Duration value in variable ZEVA_TEST_TIME_UNIT is expected to be a number, but got  500\n"},
        {"500,1000 ", "Duration value in variable ZEVA_TEST_TIME_UNIT is expected to be a number, but got 1000 \n"},
        {"1,2,3", "Duration value in variable ZEVA_TEST_TIME_UNIT is expected to be a number, but got 2,3\n"},
        {"-1,5", "Duration value in variable ZEVA_TEST_TIME_UNIT is expected to be a number, but got -1\n"},
        {"x,y", "Duration value in variable ZEVA_TEST_TIME_UNIT is expected to be a number, but got x\n"},
        {"200,100", "Test execution warn time should be less or equal to the critical time\n"},
    };
    for (const Case& c : cases) {
        env.set(kUnit, c.value);
        // The regex is anchored at both ends, so stderr must hold exactly one panic header line
        // and then the message.
        EXPECT_EXIT(detail::guard_entry([&] { (void)time_threshold_from_env(kUnit); }), ::testing::ExitedWithCode(101),
                    std::string("^thread 'main' panicked at [^\n]*\n") + c.message_regex + "$")
            << '"' << c.value << '"';
    }
}

// With nothing set, unit tests default to 50/100 ms, and integration tests and doctests default to
// 500/1000 ms. The bool argument only sets `ensure_time`.
TEST_F(TimeEnvTest, OptionsUseDefaultsAndReadVariablesInOrder) {
    const TestTimeOptions defaults = time_options_from_env(false);
    EXPECT_FALSE(defaults.ensure_time);
    EXPECT_EQ(defaults.unit_limits, (TimeThreshold{50ms, 100ms}));
    EXPECT_EQ(defaults.integration_limits, (TimeThreshold{500ms, 1000ms}));
    EXPECT_EQ(defaults.doctest_limits, (TimeThreshold{500ms, 1000ms}));

    env.set(kIntegration, "1,2").set(kDoctest, "3,4");
    const TestTimeOptions o = time_options_from_env(true);
    EXPECT_TRUE(o.ensure_time);
    EXPECT_EQ(o.unit_limits, (TimeThreshold{50ms, 100ms}));
    EXPECT_EQ(o.integration_limits, (TimeThreshold{1ms, 2ms}));
    EXPECT_EQ(o.doctest_limits, (TimeThreshold{3ms, 4ms}));

    env.set(kIntegration, "bad").set(kDoctest, "worse");
    // Both variables are bad, but the message names the integration variable, so it is read before
    // the doctest one.
    EXPECT_EXIT(detail::guard_entry([] { (void)time_options_from_env(false); }), ::testing::ExitedWithCode(101), "ZEVA_TEST_TIME_INTEGRATION");
    env.set(kUnit, "9,8");
    // The unit ordering error wins over the bad integration value, so the unit variable is read
    // first.
    EXPECT_EXIT(detail::guard_entry([] { (void)time_options_from_env(false); }), ::testing::ExitedWithCode(101), "warn time should be less");
}

TEST_F(TimeEnvTest, LimitsByTestType) {
    env.set(kUnit, "100,100").set(kIntegration, "1,2").set(kDoctest, "3,4");
    const TestTimeOptions o = time_options_from_env(false);

    const TestDesc unit = desc_of(TestType::Unit);
    EXPECT_EQ(o.warn_time(unit), 100ms);
    EXPECT_EQ(o.critical_time(unit), 100ms);
    // Both checks are inclusive, so a duration exactly at the limit counts as a warning or as
    // critical.
    EXPECT_FALSE(o.is_warn(unit, 100ms - 1ns));
    EXPECT_FALSE(o.is_critical(unit, 100ms - 1ns));
    EXPECT_TRUE(o.is_warn(unit, 100ms));
    EXPECT_TRUE(o.is_critical(unit, 100ms));

    const TestDesc integration = desc_of(TestType::Integration);
    EXPECT_EQ(o.warn_time(integration), 1ms);
    EXPECT_EQ(o.critical_time(integration), 2ms);
    // 1500 µs lies between the warn limit of 1 ms and the critical limit of 2 ms.
    EXPECT_TRUE(o.is_warn(integration, 1500us));
    EXPECT_FALSE(o.is_critical(integration, 1500us));

    const TestDesc doc = desc_of(TestType::Doc);
    EXPECT_EQ(o.warn_time(doc), 3ms);
    EXPECT_EQ(o.critical_time(doc), 4ms);

    // No variable moves the limits of unclassified tests.
    const TestDesc other = desc_of(TestType::Unclassified);
    // Unclassified tests always use fixed limits of 60 s and 120 s.
    EXPECT_EQ(o.warn_time(other), 60s);
    EXPECT_EQ(o.critical_time(other), 120s);
    EXPECT_FALSE(o.is_warn(other, 60s - 1ns));
    EXPECT_TRUE(o.is_warn(other, 60s));
    EXPECT_FALSE(o.is_critical(other, 120s - 1ns));
    EXPECT_TRUE(o.is_critical(other, 120s));
}

TEST(DurationText, ThreeDecimalsPerTestTwoPerRun) {
    struct Case {
        Duration d;
        const char* test;
        const char* suite;
    };
    const Case cases[] = {
        {0ns, "0.000s", "0.00s"},
        {12ms, "0.012s", "0.01s"},
        {1500ms, "1.500s", "1.50s"},
        // 1.2345 is not a double; the nearest one lies just below it.
        {1s + 234'500'000ns, "1.234s", "1.23s"},
        // 0.0005 is stored just above one half of a thousandth.
        {500'000ns, "0.001s", "0.00s"},
        {999'999'999ns, "1.000s", "1.00s"},
        {3723s + 5ms, "3723.005s", "3723.01s"},
    };
    for (const Case& c : cases) {
        // Per-test times print three decimals and suite times print two, so 12 ms shows as
        // "0.012s" and "0.01s".
        EXPECT_EQ(TestExecTime{c.d}.to_string(), c.test);
        EXPECT_EQ(TestSuiteExecTime{c.d}.to_string(), c.suite);
    }
}

TEST(DurationText, SecondsAsDoubleAddWholeSecondsAndNanos) {
    // Whole seconds are added to nanoseconds / 1e9, and the result must equal that sum exactly,
    // with no tolerance.
    EXPECT_EQ(duration_secs_f64(1s + 234'500'000ns), 1.0 + 234'500'000.0 / 1e9);
    EXPECT_EQ(duration_secs_f64(0ns), 0.0);
    EXPECT_EQ(duration_secs_f64(90s), 90.0);
}

