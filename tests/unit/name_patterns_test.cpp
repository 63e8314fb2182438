/*
 * Checks the test-name filter. glob_match compares a pattern with a whole test name.
 * parse_name_patterns splits a comma-separated value into positive and negative patterns, and
 * NamePatterns::admits combines the two lists. name_patterns_from_env and parse_opts read the
 * value from ZEVA_TEST_FILTER. Each test runs a table of rows in a loop and puts the row's inputs
 * in its failure message; a malformed variable reaches parse_opts' caller as a thrown FatalError
 * rather than as a returned error string.
 */
#include "options/name_patterns.hpp"

#include "base/error.hpp"
#include "options/parse_opts.hpp"
#include "scoped_env.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zevatest;
using zevatest::fakes::ScopedEnv;

TEST(GlobMatch, WildcardsAgainstWholeNames) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Rows are pattern, name and expected result. `::` is plain text to both wildcards, so `*`
    // runs across it.
    const Case cases[] = {
        // Literal patterns match the whole name only, case-sensitively.
        {"a::b", "a::b", true},
        {"a::b", "a::bc", false},
        {"a::b", "xa::b", false},
        {"a::b", "A::b", false},
        {"", "", true},
        {"", "a", false},
        // `*`: any run, the empty one and one across `::` included.
        {"*", "", true},
        {"*", "a::b::c", true},
        {"a::*", "a::", true},
        {"a::*", "a::b::c", true},
        {"a::*", "b::a::c", false},
        {"*::slow", "net::io::slow", true},
        {"*::slow", "net::slower", false},
        {"*io*", "net::io::slow", true},
        {"a*b*c", "abc", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"a*b", "abab", true},     // the `*` must take "ba", not stop at the first b
        {"a*ab", "aaab", true},    // a retry after a partial match
        {"**", "x", true},
        {"*a", "", false},
        // `?`: exactly one character.
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"???", "abc", true},
        {"?*", "", false},
        {"?*", "x", true},
        // A character beyond ASCII is one character for `?`, and `*` never
        // stops inside one.
        {"caf?", "caf\xC3\xA9", true},
        {"caf??", "caf\xC3\xA9", false},
        {"?", "\xF0\x9F\x98\x80", true},
        {"*\xC3\xA9", "\xC3\xA8\xC3\xA9", true},
        {"*\xC3\xA9", "\xC3\xA9\xC3\xA8", false},
    };
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT keeps the loop going, so one run reports every failing row.
        EXPECT_EQ(glob_match(c.pattern, c.name), c.matches) << "pattern '" << c.pattern << "', name '" << c.name << "'";
    }
}

// A leading `-` moves a pattern to the negative list with that one character removed, so "--c" is
// stored as the negative "-c". Everything else, spaces included, is kept as written.
TEST(NamePatterns, ParsesCommaSeparatedPositiveAndNegativePatterns) {
    struct Case {
        const char* value;
        // In the braces the positives come first and the negatives second.
        NamePatterns expected;
    };
    const Case cases[] = {
        {"a::*", {{"a::*"}, {}}},
        {"-*::slow", {{}, {"*::slow"}}},
        {"a::*,b::?,-a::x", {{"a::*", "b::?"}, {"a::x"}}},
        // Spaces belong to the pattern; only a leading `-` negates.
        {" a, -b", {{" a", " -b"}, {}}},
        {"a-b,--c", {{"a-b"}, {"-c"}}},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_name_patterns(c.value);
        // ASSERT ends the test before value() can be read from a failed result.
        ASSERT_TRUE(parsed.ok()) << c.value << ": " << parsed.error().message;
        EXPECT_EQ(parsed.value(), c.expected) << c.value;
    }
}

// Patterns are numbered from 1 in comma order, so "a," has an empty pattern 2 after its trailing
// comma.
TEST(NamePatterns, RefusesEmptyPatternsAndALoneMinus) {
    struct Case {
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {",", "pattern 1 is empty"},
        {"a,,b", "pattern 2 is empty"},
        {"a,", "pattern 2 is empty"},
        {",a", "pattern 1 is empty"},
        {"-", "pattern 1 is `-` alone"},
        {"a,-", "pattern 2 is `-` alone"},
        {"a,-,b", "pattern 2 is `-` alone"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_name_patterns(c.value);
        ASSERT_FALSE(parsed.ok()) << c.value << " was accepted";
        EXPECT_EQ(parsed.error().message, c.message) << c.value;
    }
}

// A name is admitted when no negative pattern matches it and either some positive pattern matches
// or there are no positives. For "a::*,-*::slow" this gives a::fast yes, a::slow no and b::fast
// no.
TEST(NamePatterns, AdmitsWhatAPositivePatternMatchesAndNoNegativeOne) {
    struct Case {
        const char* value;
        const char* name;
        bool admitted;
    };
    const Case cases[] = {
        {"a::*", "a::x", true},
        {"a::*", "b::x", false},
        {"a::*,b::*", "b::x", true},       // any positive pattern will do
        {"-*::slow", "a::slow", false},    // negative patterns alone: everything else
        {"-*::slow", "a::fast", true},
        {"a::*,-*::slow", "a::slow", false},  // a negative pattern wins over a positive one
        {"a::*,-*::slow", "a::fast", true},
        {"a::*,-*::slow", "b::fast", false},
        {"-a::*,-b::*", "c::x", true},
        {"-a::*,-b::*", "b::x", false},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_name_patterns(c.value);
        ASSERT_TRUE(parsed.ok()) << c.value;
        EXPECT_EQ(parsed.value().admits(c.name), c.admitted) << c.value << " on " << c.name;
    }
}

TEST(NamePatterns, ReadFromTheEnvironment) {
    ScopedEnv env;
    env.unset("ZEVA_TEST_FILTER");
    // An unset variable and an empty one both give no patterns.
    EXPECT_FALSE(name_patterns_from_env());
    env.set("ZEVA_TEST_FILTER", "");
    EXPECT_FALSE(name_patterns_from_env());
    env.set("ZEVA_TEST_FILTER", "a::*,-a::b");
    EXPECT_EQ(name_patterns_from_env(), (NamePatterns{{"a::*"}, {"a::b"}}));
    // Through parse_opts, beside the command line's filters, which it leaves alone.
    const OptRes r = parse_opts({"prog", "--exact", "a::c"});
    // parse_opts copied the variable's patterns into name_patterns, while filters and filter_exact
    // still come only from "--exact a::c".
    ASSERT_TRUE(std::holds_alternative<TestOpts>(r));
    const TestOpts& opts = std::get<TestOpts>(r);
    EXPECT_EQ(opts.name_patterns, (NamePatterns{{"a::*"}, {"a::b"}}));
    EXPECT_EQ(opts.filters, std::vector<std::string>{"a::c"});
    EXPECT_TRUE(opts.filter_exact);
}

TEST(NamePatterns, AMalformedValueIsAStartUpErrorNamingTheVariable) {
    // One value has an empty pattern and the other a lone `-`, and each must reach the caller as
    // the same start-up error.
    for (const char* value : {"a,,b", "-"}) {
        ScopedEnv env;
        env.set("ZEVA_TEST_FILTER", value);
        try {
            (void)parse_opts({"prog", "--list"});
            ADD_FAILURE() << "ZEVA_TEST_FILTER=" << value << " was accepted";
        } catch (const FatalError& e) {
            // rfind from position 0 can only match at the start, so this is a prefix check; what
            // follows "should be " is left unchecked.
            EXPECT_EQ(e.message().rfind("ZEVA_TEST_FILTER is `" + std::string(value) + "`, should be ", 0), 0u)
                << e.message();
        }
    }
}
