// The JSON object writer and the number forms it writes.
#include "base/json_writer.hpp"
#include "base/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace zevatest;

namespace {
// Infinity and NaN show how the two number methods treat values JSON cannot represent.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// JsonLayout's three strings are the opening, separator and closing text, and members appear in
// call order. An empty object is the opening followed directly by the closing, so the default
// constructor gives "{}".
TEST(JsonObject, MembersInCallOrderWithTheLayoutsText) {
    struct Case {
        const char* what;
        JsonLayout layout;
        std::string expected;
    };
    const Case cases[] = {
        {"compact", kJsonCompact, R"({"s": "v", "b": true, "i": 7})"},
        {"one line", JsonLayout{"{ ", ", ", " }\n"}, "{ \"s\": \"v\", \"b\": true, \"i\": 7 }\n"},
        {"one member a line", JsonLayout{"    {\n      ", ",\n      ", "\n    }"},
         "    {\n      \"s\": \"v\",\n      \"b\": true,\n      \"i\": 7\n    }"},
    };
    for (const Case& c : cases) {
        JsonObject o(c.layout);
        o.str("s", "v").boolean("b", true).integer("i", 7);
        // finish is called through std::move, so the object is used up by it.
        EXPECT_EQ(std::move(o).finish(), c.expected) << c.what;
    }
    EXPECT_EQ(JsonObject(JsonLayout{"{ ", ", ", " }\n"}).finish(), "{  }\n");
    EXPECT_EQ(JsonObject().finish(), "{}");
}

// Keys are escaped the same way as values, while raw inserts its text unchanged, so a nested
// object's own escapes are not escaped a second time.
TEST(JsonObject, EscapesKeysAndStringsButCopiesRawValues) {
    struct Case {
        std::string key;
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "text", R"({"plain": "text"})"},
        {"a\"b", "c\\d", R"({"a\"b": "c\\d"})"},
        {"tab\t", "line\nfeed\r", R"({"tab\t": "line\nfeed\r"})"},
        {std::string("nul\0", 4), "\x1b[0m\x7f", R"({"nul\u0000": "\u001b[0m\u007f"})"},
        {"caf\xC3\xA9", "\xE2\x82\xAC/", "{\"caf\xC3\xA9\": \"\xE2\x82\xAC/\"}"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::move(JsonObject().str(c.key, c.value)).finish(), c.expected) << c.key;
    EXPECT_EQ(std::move(JsonObject().raw("a", "[1, 2]").raw("o", R"({"x": "\n"})")).finish(),
              R"({"a": [1, 2], "o": {"x": "\n"}})");
}

// number uses an exponent only where that is shorter, while fixed always uses positional notation
// and writes infinities and NaN as words. Negative zero keeps its sign in both.
TEST(JsonObject, EachNumberMethodKeepsItsForm) {
    struct Case {
        double v;
        const char* number;  // shortest, exponent where shorter; not finite is 0
        const char* fixed;   // shortest in fixed notation
    };
    const Case cases[] = {
        {0.0, "0", "0"},
        {-0.0, "-0", "-0"},
        {2.0, "2", "2"},
        {0.1, "0.1", "0.1"},
        {1234.5, "1234.5", "1234.5"},
        {1e6, "1e+06", "1000000"},
        {1e21, "1e+21", "1000000000000000000000"},
        {1e-7, "1e-07", "0.0000001"},
        {1.0 / 3, "0.3333333333333333", "0.3333333333333333"},
        {kInf, "0", "inf"},
        {-kInf, "0", "-inf"},
        {kNaN, "0", "nan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::move(JsonObject().number("n", c.v)).finish(), std::string("{\"n\": ") + c.number + "}") << c.v;
        EXPECT_EQ(std::move(JsonObject().fixed("n", c.v)).finish(), std::string("{\"n\": ") + c.fixed + "}") << c.v;
    }
    // integer takes the full unsigned 64-bit range.
    EXPECT_EQ(std::move(JsonObject().integer("n", std::numeric_limits<std::uint64_t>::max())).finish(),
              "{\"n\": 18446744073709551615}");
    EXPECT_EQ(std::move(JsonObject().integer("n", 0)).finish(), "{\"n\": 0}");
}

// Rounds the double's exact binary value to the given number of decimals, not its shortest text. A
// negative value that rounds to zero keeps its minus sign, and zero decimals prints no point.
TEST(FixedText, RoundsTheExactValueToNearest) {
    struct Case {
        double v;
        int decimals;
        const char* out;
    };
    const Case cases[] = {
        {1.5, 3, "1.500"},
        {0.0005, 3, "0.001"},    // just above the half: 0.0005 is 0.000500000000000000010...
        {0.125, 2, "0.12"},      // an exact tie goes to the even digit
        {0.375, 2, "0.38"},
        {2.675, 2, "2.67"},      // 2.67499999999999982236431605997495353221893310546875
        {-0.001, 2, "-0.00"},
        {1e20, 2, "100000000000000000000.00"},
        {9.3e9, 0, "9300000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(fixed_text(c.v, c.decimals), c.out) << c.v << " " << c.decimals;
}
