/*
 * Covers the hard time limits: parsing and printing decimal seconds, and deriving a run limit that
 * stops ahead of the TEST_TIMEOUT given by Bazel. It also covers reading both environment
 * variables into HardLimits and through parse_opts, letting a test's own limit override the run's,
 * and the per-test timeout option. The Deadlines table, which tracks running tests against a
 * steady clock, is tested last. The environment tests share a fixture that clears both variables
 * through ScopedEnv. The Deadlines tests drive started, ended and expired with time points offset
 * from a zero SteadyTime, so nothing actually waits.
 */
#include "base/error.hpp"
#include "monitor/deadline.hpp"
#include "options/hard_limit.hpp"
#include "options/parse_opts.hpp"

#include "scoped_env.hpp"

#include <zevatest/zevatest.hpp>

#include <gtest/gtest.h>

#include <cmath>

using namespace zevatest;
using namespace std::chrono_literals;
using zevatest::fakes::ScopedEnv;
using zevatest::monitor::Deadlines;
using zevatest::monitor::SteadyTime;

// Accepts plain digits with an optional fraction, including a leading dot and leading zeros.
// Fraction digits past nine are cut, not rounded, and a value of zero parses to no limit (nullopt)
// rather than to an error.
TEST(HardLimit, ParsesDecimalSeconds) {
    struct Case {
        const char* text;
        std::optional<Duration> expected;
    };
    const Case cases[] = {
        {"1", 1s},
        {"0.5", 500ms},
        {"2.25", 2250ms},
        {".5", 500ms},
        {"007", 7s},
        {"0.000000001", 1ns},
        {"0.0000000019", 1ns},  // below a nanosecond: dropped
        {"1000000000", std::chrono::seconds(1'000'000'000)},
        {"0", std::nullopt},
        {"0.000", std::nullopt},
    };
    for (const Case& c : cases) {
        auto r = parse_limit_seconds(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
        EXPECT_EQ(r.value(), c.expected) << c.text;
    }
}

// Refused: signs, units, spaces, exponents, commas, hex, a lone or trailing dot, two dots, words,
// anything above 1000000000 seconds, and a nonzero value that truncates to zero nanoseconds.
TEST(HardLimit, RefusesWhatIsNotDecimalSeconds) {
    for (const char* text : {"", ".", "1.", "-1", "+1", "1s", " 1", "1 ", "1e3", "1,5", "0x10", "1.2.3", "inf",
                             "1000000001", "99999999999999999999999",
                             "0.0000000001"}) {  // not zero, but below what the clock measures
        auto r = parse_limit_seconds(text);
        EXPECT_FALSE(r.ok()) << "accepted `" << text << "`";
    }
}

// Prints the shortest decimal with no trailing zeros and no bare point, and zero as "0".
TEST(HardLimit, FormatsSeconds) {
    EXPECT_EQ(format_seconds(1s), "1");
    EXPECT_EQ(format_seconds(500ms), "0.5");
    EXPECT_EQ(format_seconds(2250ms), "2.25");
    EXPECT_EQ(format_seconds(1001ms), "1.001");
    EXPECT_EQ(format_seconds(Duration::zero()), "0");
    EXPECT_EQ(format_seconds(60s), "60");
}

// The margin is a tenth of the Bazel limit, clamped to one to five seconds and then capped at a
// quarter of the limit. For example, 20s gives a 2s margin and an 18s run limit. 2s gives a tenth
// of 0.2s, raised to 1s, then capped to 0.5s, so the run limit is 1.5s.
TEST(HardLimit, StopsBeforeBazelWithAMarginOfOneToFiveSecondsAtMostAQuarter) {
    struct Case {
        Duration bazel;
        Duration run;
    };
    const Case cases[] = {
        {60s, 55s},      // short: five seconds before
        {300s, 295s},    // the margin stays at five
        {20s, 18s},      // a tenth
        {5s, 4s},        // at least one second
        {4s, 3s},
        {2s, 1500ms},    // but at most a quarter
        {1s, 750ms},
        {500ms, 375ms},
    };
    for (const Case& c : cases) EXPECT_EQ(run_limit_for_bazel(c.bazel), c.run) << c.bazel.count();
}

// Clears both variables before each test, so a value set in the calling shell cannot leak into the
// expectations.
class HardLimitEnv : public ::testing::Test {
protected:
    HardLimitEnv() { env.unset("ZEVA_TEST_TIMEOUT").unset("TEST_TIMEOUT"); }
    ScopedEnv env;
};

// With neither variable set, both limits are off, and an explicit "0" also means no per-test
// limit.
TEST_F(HardLimitEnv, OffUnlessSet) {
    const HardLimits l = hard_limits_from_env();
    EXPECT_FALSE(l.per_test);
    EXPECT_FALSE(l.run);
    env.set("ZEVA_TEST_TIMEOUT", "0");
    EXPECT_FALSE(hard_limits_from_env().per_test);
}

// TEST_TIMEOUT is kept as the bazel limit and also yields a run limit of 55s through the margin
// rule tested above.
TEST_F(HardLimitEnv, ReadsBothVariables) {
    env.set("ZEVA_TEST_TIMEOUT", "1.5").set("TEST_TIMEOUT", "60");
    const HardLimits l = hard_limits_from_env();
    EXPECT_EQ(l.per_test, std::optional<Duration>(1500ms));
    EXPECT_EQ(l.bazel, std::optional<Duration>(60s));
    EXPECT_EQ(l.run, std::optional<Duration>(55s));
}

TEST_F(HardLimitEnv, AMalformedValueIsAStartUpErrorNamingItsVariable) {
    // Each variable is set in its own inner ScopedEnv, so only one value is malformed per
    // iteration. The error must name the variable and quote the value in backticks.
    for (const char* var : {"ZEVA_TEST_TIMEOUT", "TEST_TIMEOUT"}) {
        ScopedEnv local;
        local.set(var, "ten");
        try {
            (void)parse_opts({"prog"});
            ADD_FAILURE() << var << "=ten was accepted";
        } catch (const FatalError& e) {
            EXPECT_NE(e.message().find(var), std::string::npos) << e.message();
            EXPECT_NE(e.message().find("`ten`"), std::string::npos) << e.message();
        }
    }
}

TEST_F(HardLimitEnv, ParseOptsCarriesTheLimits) {
    env.set("ZEVA_TEST_TIMEOUT", "2");
    OptRes r = parse_opts({"prog"});
    ASSERT_TRUE(std::holds_alternative<TestOpts>(r));
    EXPECT_EQ(std::get<TestOpts>(r).hard_limits.per_test, std::optional<Duration>(2s));
}

// A test's hard_timeout_ms overrides the run's per-test limit when it is set. Zero turns the limit
// off even when the run has one, and a descriptor that leaves it unset falls back to the run's
// limit, or to none.
TEST(HardLimit, TheTestsOwnOptionWins) {
    HardLimits run;
    run.per_test = 1s;
    TestDesc plain;
    TestDesc longer;
    longer.hard_timeout_ms = 30'000;
    TestDesc none;
    none.hard_timeout_ms = 0;
    EXPECT_EQ(monitor::test_limit(plain, run), std::optional<Duration>(1s));
    EXPECT_EQ(monitor::test_limit(longer, run), std::optional<Duration>(30s));
    EXPECT_EQ(monitor::test_limit(none, run), std::nullopt);
    EXPECT_EQ(monitor::test_limit(plain, HardLimits{}), std::nullopt);
    EXPECT_EQ(monitor::test_limit(longer, HardLimits{}), std::optional<Duration>(30s));
}

// timeout takes seconds as a double and stores milliseconds, e.g. 0.5 gives 500. Under a
// millisecond, zero, negatives and NaN all give 0, meaning no limit, and a huge value is capped at
// 10^15 ms. The static_asserts require the conversion to work at compile time.
TEST(HardLimit, PerTestOptionInMilliseconds) {
    static_assert(zevatest::timeout(1).timeout_ms == 1000);
    static_assert(zevatest::timeout(0.5).timeout_ms == 500);
    static_assert(zevatest::timeout(0.0004).timeout_ms == 0);  // rounds to nothing: no limit
    static_assert(zevatest::timeout(0).timeout_ms == 0);
    static_assert(zevatest::timeout(-3).timeout_ms == 0);
    EXPECT_EQ(zevatest::timeout(std::nan("")).timeout_ms, 0u);
    EXPECT_EQ(zevatest::timeout(1e300).timeout_ms, 1'000'000'000'000'000ull);
}

// Each case replays a script of Start, End and Check steps against one Deadlines, then checks
// next() as an offset from t0. A test's deadline is its start plus its limit: a test started at 2s
// with a 1s limit is not expired at 2.999s and is expired at exactly 3s. When the run's end is
// reached, the oldest running test is reported with whole_run set, unless its own earlier deadline
// has already expired it.
TEST(Deadlines, ScriptedRuns) {
    const SteadyTime t0{};
    struct Step {
        enum { Start, End, Check } what;
        TestId id;
        std::optional<Duration> limit;  // Start
        Duration at;                    // Start, Check: time since t0
        std::optional<TestId> expired;  // Check
        bool whole_run = false;         // Check
    };
    struct Case {
        const char* name;
        std::optional<Duration> run_end;
        std::vector<Step> steps;
        std::optional<Duration> next_at_end;
    };
    // In the last case the run's end has passed but no test is running, so nothing expires and
    // next() has no deadline to report.
    const Case cases[] = {
        {"no limits", std::nullopt,
         {{Step::Start, 0, std::nullopt, 0s, {}}, {Step::Check, 0, {}, 1000s, std::nullopt}},
         std::nullopt},
        {"reached exactly", std::nullopt,
         {{Step::Start, 3, 1s, 2s, {}}, {Step::Check, 0, {}, 2999ms, std::nullopt}, {Step::Check, 0, {}, 3s, 3}},
         3s},
        {"ended before its limit", std::nullopt,
         {{Step::Start, 1, 1s, 0s, {}}, {Step::End, 1, {}, {}, {}}, {Step::Check, 0, {}, 10s, std::nullopt}},
         std::nullopt},
        {"the one past its limit, not its neighbour", std::nullopt,
         {{Step::Start, 1, 5s, 0s, {}}, {Step::Start, 2, 1s, 1s, {}}, {Step::Check, 0, {}, 2s, 2}},
         2s},
        {"the run's end stops the oldest running test", 10s,
         {{Step::Start, 4, std::nullopt, 1s, {}}, {Step::Start, 5, std::nullopt, 2s, {}},
          {Step::Check, 0, {}, 10s, 4, true}},
         10s},
        {"a test's own limit before the run's end", 10s,
         {{Step::Start, 4, 2s, 1s, {}}, {Step::Check, 0, {}, 3s, 4, false}},
         3s},
        {"nothing runs at the run's end", 10s, {{Step::Check, 0, {}, 11s, std::nullopt}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A case without run_end builds Deadlines with no run deadline.
        Deadlines d(c.run_end ? std::optional<SteadyTime>(t0 + *c.run_end) : std::nullopt);
        for (const Step& s : c.steps) {
            switch (s.what) {
            case Step::Start: d.started(s.id, s.limit, t0 + s.at); break;
            case Step::End: d.ended(s.id); break;
            case Step::Check: {
                const auto e = d.expired(t0 + s.at);
                EXPECT_EQ(e.has_value(), s.expired.has_value()) << c.name;
                if (e && s.expired) {
                    EXPECT_EQ(e->id, *s.expired) << c.name;
                    EXPECT_EQ(e->whole_run, s.whole_run) << c.name;
                }
                break;
            }
            }
        }
        const auto next = d.next();
        EXPECT_EQ(next.has_value(), c.next_at_end.has_value()) << c.name;
        if (next && c.next_at_end) {
            EXPECT_EQ(*next - t0, *c.next_at_end) << c.name;
        }
    }
}

// elapsed is measured from the recorded start and is empty for an id that was never started. The
// expired record carries the limit given at start, and clear forgets every running test.
TEST(Deadlines, ReportsTheLimitAndTheTimeRun) {
    const SteadyTime t0{};
    Deadlines d(std::nullopt);
    d.started(7, 1500ms, t0);
    EXPECT_EQ(d.elapsed(7, t0 + 400ms), std::optional<Duration>(400ms));
    EXPECT_EQ(d.elapsed(8, t0), std::nullopt);
    const auto e = d.expired(t0 + 2s);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->limit, 1500ms);
    d.clear();
    EXPECT_FALSE(d.expired(t0 + 2s));
    EXPECT_EQ(d.elapsed(7, t0 + 2s), std::nullopt);
}

// Duration::max as a limit counts as never reached: the test is still not expired a year after its
// start, and next() reports no deadline.
TEST(Deadlines, AHugeLimitIsNeverReached) {
    const SteadyTime t0 = std::chrono::steady_clock::now();
    Deadlines d(std::nullopt);
    d.started(1, Duration::max(), t0);
    EXPECT_FALSE(d.expired(t0 + std::chrono::hours(24 * 365)));
    EXPECT_FALSE(d.next());
}
