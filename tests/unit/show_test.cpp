// The value printer over the built-in kinds and the customisation point,
// and the message formatter's placeholders.
#include "rt/checks.hpp"

#include <zevatest/zevatest.hpp>

#include <gtest/gtest.h>

#include <array>
#include <list>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace {

template <class T>
std::string shown(const T& v) {
    std::string s;
    zevatest::detail::show_into(&s, zevatest::detail::value_of(v));
    return s;
}

struct Streamed {
    int v;
};
std::ostream& operator<<(std::ostream& os, const Streamed& s) { return os << "streamed " << s.v; }

struct Both {
    int v;
};
// Never called: Show<Both> wins over it.
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Both&) { return os << "by operator<<"; }

struct Neither {
    unsigned char a, b;
};

enum class Scoped { a = 3 };
enum Unscoped { u_zero, u_one };

}  // namespace

template <>
struct zevatest::Show<Both> {
    static std::string show(const Both& b) { return "by Show " + std::to_string(b.v); }
};

TEST(Show, Scalars) {
    EXPECT_EQ(shown(true), "true");
    EXPECT_EQ(shown(nullptr), "nullptr");
    EXPECT_EQ(shown(-42), "-42");
    EXPECT_EQ(shown(18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(shown(static_cast<unsigned char>(200)), "200");
    EXPECT_EQ(shown(static_cast<signed char>(-3)), "-3");
    EXPECT_EQ(shown(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(shown(0.1f), "0.1");
    EXPECT_EQ(shown(1e300), "1e+300");
    EXPECT_EQ(shown(Scoped::a), "3");
    EXPECT_EQ(shown(u_one), "1");
}

TEST(Show, StringsAndCharacters) {
    EXPECT_EQ(shown('a'), "'a'");
    EXPECT_EQ(shown('\''), "'\\''");
    EXPECT_EQ(shown('\n'), "'\\n'");
    EXPECT_EQ(shown(U'\u00e9'), "U+00e9");
    EXPECT_EQ(shown(std::string("a \"b\"\\\t\x01")), "\"a \\\"b\\\"\\\\\\t\\x01\"");
    EXPECT_EQ(shown(std::string_view("a ")), "\"a \"");
    const char* p = "abc";
    EXPECT_EQ(shown(p), "\"abc\"");
    EXPECT_EQ(shown(static_cast<const char*>(nullptr)), "nullptr");
    char buf[8] = "ab";
    EXPECT_EQ(shown(buf), "\"ab\"");
    EXPECT_EQ(shown(std::string("caf\xc3\xa9")), "\"caf\xc3\xa9\"");
    // Bytes that start no valid UTF-8 sequence are escaped, each one.
    EXPECT_EQ(shown(std::string("a\xff\xc3(\xe2\x82")), "\"a\\xff\\xc3(\\xe2\\x82\"");
    EXPECT_EQ(shown(std::string("\xed\xa0\x80")), "\"\\xed\\xa0\\x80\"");  // a surrogate
    EXPECT_EQ(shown('\xe9'), "'\\xe9'");
}

TEST(Show, Pointers) {
    int x = 0;
    const std::string s = shown(&x);
    EXPECT_EQ(s.rfind("0x", 0), 0u) << s;
    EXPECT_EQ(shown(static_cast<int*>(nullptr)), "nullptr");
}

TEST(Show, Compounds) {
    EXPECT_EQ(shown(std::optional<int>(3)), "optional(3)");
    EXPECT_EQ(shown(std::optional<int>()), "nullopt");
    EXPECT_EQ(shown(std::variant<int, std::string>("x")), "variant#1(\"x\")");
    EXPECT_EQ(shown(std::make_pair(1, std::string("a"))), "(1, \"a\")");
    EXPECT_EQ(shown(std::make_tuple('c', 2.5)), "('c', 2.5)");
    EXPECT_EQ(shown(std::vector<std::string>{"a", "b"}), "[\"a\", \"b\"]");
    EXPECT_EQ(shown(std::list<int>{}), "[]");
    EXPECT_EQ((shown(std::map<std::string, int>{{"k", 1}})), "[(\"k\", 1)]");
    const std::array<int, 2> a{1, 2};
    EXPECT_EQ(shown(std::span<const int>(a)), "[1, 2]");
    const int raw[3] = {4, 5, 6};
    EXPECT_EQ(shown(raw), "[4, 5, 6]");
    EXPECT_EQ(shown(std::vector<int>(33, 7)),
              "[7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, ...] "
              "(33 elements)");
}

TEST(Show, CustomisationPoint) {
    EXPECT_EQ(shown(Streamed{5}), "streamed 5");
    EXPECT_EQ(shown(Both{2}), "by Show 2");  // Show wins over operator<<
    EXPECT_EQ(shown(std::vector<Both>{{1}}), "[by Show 1]");
    EXPECT_EQ(shown(Neither{0xab, 0x01}), "2-byte object <ab 01>");
}

// A failed check outside a test panics; inside one it counts.
TEST(Checks, CountAndFallBackToPanic) {
    EXPECT_THROW(ZEVA_CHECK_EQ(1, 2), zevatest::Panic);
    zevatest::rt::CheckScope scope;
    ZEVA_CHECK_EQ(1, 2, "row {} of {}", 1, std::string("t"));
    ZEVA_CHECK_LT(-1, 1u);
    EXPECT_EQ(scope.failed(), 1u);
    using zevatest::TestResult;
    namespace result = zevatest::result;
    const TestResult r = zevatest::rt::with_failed_checks(result::Passed{}, 2);
    EXPECT_EQ(r, TestResult{result::FailedWithMessage{"2 checks failed"}});
    EXPECT_EQ(zevatest::rt::with_failed_checks(result::FailedWithMessage{"m"}, 1),
              TestResult{result::FailedWithMessage{"m\n1 check failed"}});
    EXPECT_EQ(zevatest::rt::with_failed_checks(result::Passed{}, 0), TestResult{result::Passed{}});
}

TEST(Asserts, MessageFormatting) {
    try {
        ZEVA_ASSERT_EQ(1, 2, "{{x}} {} {}", "s", 2.5);
        FAIL() << "no panic";
    } catch (const zevatest::Panic& p) {
        EXPECT_EQ(p.message(),
                  "assertion `left == right` failed: {x} \"s\" 2.5\n  left: 1\n right: 2\n  expr: ZEVA_ASSERT_EQ(1, 2)");
    }
}
