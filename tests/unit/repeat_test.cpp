// ZEVA_TEST_REPEAT: the forms of its value and the start-up error of a
// malformed one.
#include "options/repeat.hpp"

#include "base/error.hpp"
#include "options/parse_opts.hpp"
#include "scoped_env.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace zevatest;
using zevatest::fakes::ScopedEnv;

TEST(Repeat, ParsesPassesAndUntilFail) {
    struct Case {
        const char* value;
        Repeat want;
    };
    // A leading plus is accepted. Bare until-fail uses kUntilFailPasses as its pass count, while
    // until-fail:N bounds it to N.
    const Case cases[] = {
        {"1", {1, false}},
        {"3", {3, false}},
        {"+7", {7, false}},
        {"until-fail", {kUntilFailPasses, true}},
        {"until-fail:1", {1, true}},
        {"until-fail:250", {250, true}},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_repeat(c.value);
        ASSERT_TRUE(parsed.ok()) << c.value << ": " << parsed.error().message;
        EXPECT_EQ(parsed.value(), c.want) << c.value;
    }
}

TEST(Repeat, RefusesWhatIsNotAPassCount) {
    struct Case {
        const char* value;
        const char* why;
    };
    // A zero count, in either form, gives "no pass at all", and a near miss of the until-fail
    // spelling gives "unknown form". A trailing space and a minus sign both count as invalid
    // digits, and a number past the type's range is named too large.
    const Case cases[] = {
        {"0", "no pass at all"},
        {"-1", "invalid digit found in string"},
        {"two", "invalid digit found in string"},
        {"3 ", "invalid digit found in string"},
        {"until-fail:", "cannot parse integer from empty string"},
        {"until-fail:0", "no pass at all"},
        {"until-fail=3", "unknown form"},
        {"until-failure", "unknown form"},
        {"99999999999999999999", "number too large to fit in target type"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_repeat(c.value);
        ASSERT_FALSE(parsed.ok()) << c.value;
        EXPECT_EQ(parsed.error().message, c.why) << c.value;
    }
}

TEST(Repeat, ReadByParseOptsOneOnlyWhenUnsetOrEmpty) {
    ScopedEnv env;
    env.unset("ZEVA_TEST_REPEAT");
    // An unset variable and an empty one both mean a single ordinary pass.
    EXPECT_EQ(repeat_from_env(), (Repeat{1, false}));
    env.set("ZEVA_TEST_REPEAT", "");
    EXPECT_EQ(repeat_from_env(), (Repeat{1, false}));
    env.set("ZEVA_TEST_REPEAT", "until-fail:4");
    // parse_opts, given only the program name, still picks the value up from the environment.
    const OptRes r = parse_opts({"prog"});
    ASSERT_TRUE(std::holds_alternative<TestOpts>(r));
    EXPECT_EQ(std::get<TestOpts>(r).repeat, (Repeat{4, true}));
}

TEST(Repeat, AMalformedValueIsAStartUpErrorNamingTheVariable) {
    ScopedEnv env;
    env.set("ZEVA_TEST_REPEAT", "until-fail:0");
    try {
        (void)parse_opts({"prog"});
        ADD_FAILURE() << "accepted";
    } catch (const FatalError& e) {
        // The message quotes the variable and its value, lists the accepted forms and ends with
        // parse_repeat's own reason in parentheses.
        EXPECT_EQ(e.message(), "ZEVA_TEST_REPEAT is `until-fail:0`, should be a number of passes, until-fail or "
                               "until-fail:N (no pass at all)");
    }
}
