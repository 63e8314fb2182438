#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace zevatest;

TEST(Utf8Lossy, EachInvalidSequenceBecomesOneReplacement) {
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + R + "b"},
        {"\xE2\x82", R},                      // truncated at the end
        {"\xE2\x82" "A", R + "A"},              // broken sequence: one replacement
        {"\xF0\x9F\x98" "A", R + "A"},
        {"\xC0\xAF", R + R},                  // overlong lead byte, stray continuation
        {"\xE0\x80\x80", R + R + R},          // overlong three-byte form
        {"\xED\xA0\x80", R + R + R},          // surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"\x80\x80", R + R},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8::lossy(c.in), c.out) << c.in;
}

TEST(Utf8DecodeAt, ScalarOrMaximalIllFormedSubpart) {
    struct Case {
        std::string in;
        char32_t cp;
        std::size_t len;
        bool ok;
    };
    const char32_t R = utf8::REPLACEMENT_CHAR;
    const Case cases[] = {
        {"A", U'A', 1, true},
        {"\xC3\xA9x", 0xE9, 2, true},
        {"\xE2\x82\xAC", 0x20AC, 3, true},
        {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
        {"\xEF\xBF\xBE", 0xFFFE, 3, true},   // a noncharacter is still a scalar value
        {"\x80", R, 1, false},                 // stray continuation
        {"\xC1\xBF", R, 1, false},             // overlong lead
        {"\xE0\x9F\x80", R, 1, false},         // overlong: second byte out of range
        {"\xED\xA0\x80", R, 1, false},         // surrogate
        {"\xF4\x90\x80\x80", R, 1, false},     // above U+10FFFF
        {"\xF5\x80", R, 1, false},             // no such lead
        {"\xE2\x82", R, 2, false},             // truncated at the end
        {"\xF0\x9F\x98" "A", R, 3, false},    // broken before the last byte
    };
    for (const Case& c : cases) {
        const utf8::Decoded d = utf8::decode_at(c.in, 0);
        EXPECT_EQ(d.cp, c.cp) << c.in;
        EXPECT_EQ(d.len, c.len) << c.in;
        EXPECT_EQ(d.ok, c.ok) << c.in;
        EXPECT_EQ(utf8::valid(c.in.substr(0, d.len)), c.ok) << c.in;
    }
    EXPECT_TRUE(utf8::valid(""));
    EXPECT_FALSE(utf8::valid("ok\xC3"));
}

TEST(Utf8PrefixWithin, CutsOnlyBetweenCharacters) {
    struct Case {
        std::string in;
        std::size_t max;
        std::size_t out;
    };
    const Case cases[] = {
        {"short", 15, 5},
        {"exactly-fifteen", 15, 15},
        {"abcdefghijklmn\xC3\xA9", 15, 14},  // the two-byte character would straddle the cut
        {"abcdefghijklm\xE2\x82\xAC", 15, 13},
        {"abcdefghijklmn\x80\x80", 15, 15},   // ill-formed bytes are single steps
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 5, 4},
        {"\xF0\x9F\x98\x80", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8::prefix_within(c.in, c.max), c.out) << c.in << " " << c.max;
}
