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
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace {

// Renders a value as a failure report would: value_of wraps the argument and show_into appends its
// text to the string passed by pointer, so starting from an empty string gives exactly the
// rendered text.
template <class T>
std::string shown(const T& v) {
    std::string s;
    zevatest::detail::show_into(&s, zevatest::detail::value_of(v));
    return s;
}

// Has only a stream operator and no Show specialisation, so the printer falls back to operator<<
// for it ("streamed 5").
struct Streamed {
    int v;
};
std::ostream& operator<<(std::ostream& os, const Streamed& s) { return os << "streamed " << s.v; }

// Has both a Show specialisation and an operator<<, so the tests can tell which one the printer
// prefers.
struct Both {
    int v;
};
// Never called: Show<Both> wins over it.
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Both&) { return os << "by operator<<"; }

// Has neither Show nor operator<<, so the printer dumps its bytes in hex, in member order: {0xab,
// 0x01} gives "<ab 01>".
struct Neither {
    unsigned char a, b;
};

// Both enum kinds are shown by their underlying number, not by their name: Scoped::a as "3", u_one
// as "1".
enum class Scoped { a = 3 };
enum Unscoped { u_zero, u_one };

}  // namespace

// The customisation point: a static show returning the whole text, used for a bare value and for
// elements inside containers alike.
template <>
struct zevatest::Show<Both> {
    // The "by Show" prefix makes the output tell apart from the operator<< text.
    static std::string show(const Both& b) { return "by Show " + std::to_string(b.v); }
};

TEST(Show, Scalars) {
    EXPECT_EQ(shown(true), "true");
    EXPECT_EQ(shown(nullptr), "nullptr");
    EXPECT_EQ(shown(-42), "-42");
    EXPECT_EQ(shown(18446744073709551615ull), "18446744073709551615");
    // unsigned char and signed char print as numbers, unlike plain char, which the next test shows
    // quoted.
    EXPECT_EQ(shown(static_cast<unsigned char>(200)), "200");
    EXPECT_EQ(shown(static_cast<signed char>(-3)), "-3");
    EXPECT_EQ(shown(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(shown(0.1f), "0.1");
    EXPECT_EQ(shown(1e300), "1e+300");
    EXPECT_EQ(shown(Scoped::a), "3");
    EXPECT_EQ(shown(u_one), "1");
}

// Plain char is single-quoted with C escapes, char32_t prints as a U+ code point, and strings are
// double-quoted.
TEST(Show, StringsAndCharacters) {
    EXPECT_EQ(shown('a'), "'a'");
    EXPECT_EQ(shown('\''), "'\\''");
    EXPECT_EQ(shown('\n'), "'\\n'");
    EXPECT_EQ(shown(U'\u00e9'), "U+00e9");
    // Quote and backslash get a backslash, tab becomes \t, and the control byte 0x01 becomes \x01.
    EXPECT_EQ(shown(std::string("a \"b\"\\\t\x01")), "\"a \\\"b\\\"\\\\\\t\\x01\"");
    EXPECT_EQ(shown(std::string_view("a ")), "\"a \"");
    const char* p = "abc";
    EXPECT_EQ(shown(p), "\"abc\"");
    // A null C string prints "nullptr" rather than being read.
    EXPECT_EQ(shown(static_cast<const char*>(nullptr)), "nullptr");
    char buf[8] = "ab";
    // A char array is read as a C string up to its first NUL, so the eight-element buffer shows as
    // "ab", not as eight elements as the int array in Compounds does.
    EXPECT_EQ(shown(buf), "\"ab\"");
    // A valid two-byte UTF-8 sequence passes through unescaped.
    EXPECT_EQ(shown(std::string("caf\xc3\xa9")), "\"caf\xc3\xa9\"");
    // Bytes that start no valid UTF-8 sequence are escaped, each one.
    EXPECT_EQ(shown(std::string("a\xff\xc3(\xe2\x82")), "\"a\\xff\\xc3(\\xe2\\x82\"");
    // All three bytes are escaped, as the invalid bytes above are.
    EXPECT_EQ(shown(std::string("\xed\xa0\x80")), "\"\\xed\\xa0\\x80\"");  // a surrogate
    // A lone char above 0x7f is escaped, even though the same byte inside the valid UTF-8 string
    // above is kept.
    EXPECT_EQ(shown('\xe9'), "'\\xe9'");
}

// The address differs from run to run, so only the "0x" prefix is checked.
TEST(Show, Pointers) {
    int x = 0;
    const std::string s = shown(&x);
    // rfind with position 0 is a starts-with test; the full text is streamed if it fails.
    EXPECT_EQ(s.rfind("0x", 0), 0u) << s;
    // A null pointer of any type prints "nullptr", the same as a null C string.
    EXPECT_EQ(shown(static_cast<int*>(nullptr)), "nullptr");
}

// optional, variant, pair, tuple and ranges print their elements with the same printer, so strings
// inside stay quoted.
TEST(Show, Compounds) {
    EXPECT_EQ(shown(std::optional<int>(3)), "optional(3)");
    EXPECT_EQ(shown(std::optional<int>()), "nullopt");
    // The number after "variant#" is the active alternative's index: std::string is alternative 1.
    EXPECT_EQ(shown(std::variant<int, std::string>("x")), "variant#1(\"x\")");
    EXPECT_EQ(shown(std::make_pair(1, std::string("a"))), "(1, \"a\")");
    EXPECT_EQ(shown(std::make_tuple('c', 2.5)), "('c', 2.5)");
    EXPECT_EQ(shown(std::vector<std::string>{"a", "b"}), "[\"a\", \"b\"]");
    EXPECT_EQ(shown(std::list<int>{}), "[]");
    // The extra parentheses keep the commas of the template arguments and the braced initializer
    // from splitting EXPECT_EQ's arguments.
    EXPECT_EQ((shown(std::map<std::string, int>{{"k", 1}})), "[(\"k\", 1)]");
    const std::array<int, 2> a{1, 2};
    // A span and a raw array print as ranges, like the containers.
    EXPECT_EQ(shown(std::span<const int>(a)), "[1, 2]");
    const int raw[3] = {4, 5, 6};
    EXPECT_EQ(shown(raw), "[4, 5, 6]");
    // Thirty-three elements show as the first 32, then "...", then the total count.
    EXPECT_EQ(shown(std::vector<int>(33, 7)),
              "[7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, ...] "
              "(33 elements)");
}

TEST(Show, CustomisationPoint) {
    // No Show and an operator<<: the stream operator's text is used.
    EXPECT_EQ(shown(Streamed{5}), "streamed 5");
    EXPECT_EQ(shown(Both{2}), "by Show 2");  // Show wins over operator<<
    // Show is also chosen for elements inside a container.
    EXPECT_EQ(shown(std::vector<Both>{{1}}), "[by Show 1]");
    // Neither customisation: the object's bytes are dumped.
    EXPECT_EQ(shown(Neither{0xab, 0x01}), "2-byte object <ab 01>");
}

// A failed check outside a test panics; inside one it counts.
TEST(Checks, CountAndFallBackToPanic) {
    // With no CheckScope alive, a failed check throws Panic, just as an assertion does.
    EXPECT_THROW(ZEVA_CHECK_EQ(1, 2), zevatest::Panic);
    // While this scope is alive, failed checks are counted instead of throwing.
    zevatest::rt::CheckScope scope;
    ZEVA_CHECK_EQ(1, 2, "row {} of {}", 1, std::string("t"));
    // This passes, so -1 is compared with 1u by value rather than after converting -1 to a huge
    // unsigned number; only the check above is counted.
    ZEVA_CHECK_LT(-1, 1u);
    EXPECT_EQ(scope.failed(), 1u);
    using zevatest::TestResult;
    namespace result = zevatest::result;
    // A passing result with 2 failed checks becomes a failure reading "2 checks failed"; an
    // existing failure message gets the count on a new line, in the singular for 1; a count of 0
    // leaves the result as it was.
    const TestResult r = zevatest::rt::with_failed_checks(result::Passed{}, 2);
    EXPECT_EQ(r, TestResult{result::FailedWithMessage{"2 checks failed"}});
    EXPECT_EQ(zevatest::rt::with_failed_checks(result::FailedWithMessage{"m"}, 1),
              TestResult{result::FailedWithMessage{"m\n1 check failed"}});
    EXPECT_EQ(zevatest::rt::with_failed_checks(result::Passed{}, 0), TestResult{result::Passed{}});
}

TEST(Asserts, MessageFormatting) {
    // The panic's message is caught and compared in full.
    try {
        // "{{x}}" is an escaped brace pair that prints as "{x}"; the string argument is shown
        // quoted, as values are, and the expr line lists only the compared operands.
        ZEVA_ASSERT_EQ(1, 2, "{{x}} {} {}", "s", 2.5);
        // Reached only if the assertion did not throw.
        FAIL() << "no panic";
    } catch (const zevatest::Panic& p) {
        EXPECT_EQ(p.message(),
                  "assertion `left == right` failed: {x} \"s\" 2.5\n  left: 1\n right: 2\n  expr: ZEVA_ASSERT_EQ(1, 2)");
    }
}

namespace {

// Returns 1 when the two types have the same size, else 0; calls to it have a comma inside angle
// brackets, which the preprocessor splits macro arguments at.
template <class A, class B>
constexpr int pick() {
    return sizeof(A) == sizeof(B) ? 1 : 0;
}

// Always throws, with a fixed message; the int return type lets it stand where a value is
// expected, and its two template arguments again put a comma in the call.
template <class A, class B>
int thrower() {
    throw std::runtime_error("from thrower");
}

// Reads back from its own address only: an object whose unary operator&
// answers with another address is shown from the right one.
struct Amp {
    unsigned char v;
    // Answers with null, so reading through the result of & would be wrong; the expected byte
    // dumps below show the real address is read.
    const Amp* operator&() const { return nullptr; }
    // Lets Amp go through ASSERT_EQ while having no Show and no operator<<, so it is shown as
    // bytes.
    bool operator==(const Amp& o) const { return v == o.v; }
};

// Returns the Panic's message, or "(no panic)" when run returns normally, so a macro that did not
// fire fails the comparison instead of passing silently; other exception types propagate.
std::string panic_text(void (*run)()) {
    try {
        run();
    } catch (const zevatest::Panic& p) {
        return p.message();
    }
    return "(no panic)";
}

// One table row: name labels a mismatch, run is a capture-free lambda turned into a function
// pointer, and message is the exact expected panic text.
struct MacroCase {
    const char* name;
    void (*run)();
    const char* message;
};

// The whole argument list reaches the compiler, which keeps a comma between
// template arguments inside its operand; the report shows the operands as
// written and the message apart from them.
const MacroCase macro_cases[] = {
    {"bool", [] { ZEVA_ASSERT(pick<int, int>() == 2); }, "assertion failed: pick<int, int>() == 2"},
    {"bool, message", [] { ZEVA_ASSERT(pick<int, int>() == 2, "row {}", 7); },
     "assertion failed: pick<int, int>() == 2: row 7"},
    {"bool, spacing as written", [] { ZEVA_ASSERT(pick<int,int>() == 2, "{}", 'x'); },
     "assertion failed: pick<int,int>() == 2: 'x'"},
    {"bool, commas in the message's argument", [] { ZEVA_ASSERT(1 == 2, "got {}", pick<int, char>()); },
     "assertion failed: 1 == 2: got 0"},
    {"bool, a constant message", [] {
         // The format string is a named constant rather than a literal; it is still formatted with
         // the argument after it.
         static constexpr const char* kWhy = "why {}";
         ZEVA_ASSERT(pick<int, int>() == 2, kWhy, 1);
     },
     "assertion failed: pick<int, int>() == 2: why 1"},
    {"eq", [] { ZEVA_ASSERT_EQ(pick<int, int>(), 2); },
     "assertion `left == right` failed\n  left: 1\n right: 2\n  expr: ZEVA_ASSERT_EQ(pick<int, int>(), 2)"},
    {"eq, message", [] { ZEVA_ASSERT_EQ(2, pick<int, int>(), "n {}", 1); },
     "assertion `left == right` failed: n 1\n  left: 2\n right: 1\n  expr: ZEVA_ASSERT_EQ(2, pick<int, int>())"},
    {"eq, no space after the comma", [] { ZEVA_ASSERT_EQ(1,2); },
     "assertion `left == right` failed\n  left: 1\n right: 2\n  expr: ZEVA_ASSERT_EQ(1, 2)"},
    {"eq, commas in literals", [] { ZEVA_ASSERT_EQ(',', '}', "{}", "a,\"b"); },
     "assertion `left == right` failed: \"a,\\\"b\"\n  left: ','\n right: '}'\n  expr: ZEVA_ASSERT_EQ(',', '}')"},
    {"lt, digit separators", [] { ZEVA_ASSERT_LT(2'000, 1'000, "{}", pick<char, int>()); },
     "assertion `left < right` failed: 0\n  left: 2000\n right: 1000\n  expr: ZEVA_ASSERT_LT(2'000, 1'000)"},
    {"near", [] { ZEVA_ASSERT_NEAR(pick<int, int>(), 2.0, 0.5); },
     "assertion `|left - right| <= tol` failed\n  left: 1\n right: 2\n  diff: 1\n   tol: 0.5\n"
     "  expr: ZEVA_ASSERT_NEAR(pick<int, int>(), 2.0, 0.5)"},
    {"throws with", [] { ZEVA_ASSERT_THROWS_WITH(pick<int, int>(), std::runtime_error, "x"); },
     "assertion failed: `pick<int, int>()` did not throw std::runtime_error"},
    {"throws with, another text", [] { ZEVA_ASSERT_THROWS_WITH(thrower<int, int>(), std::runtime_error, "x"); },
     "assertion failed: `thrower<int, int>()` threw std::runtime_error with another message\n  expected: \"x\"\n"
     "    actual: \"from thrower\""},
    {"throws any", [] { ZEVA_ASSERT_THROWS_ANY(pick<int, int>()); },
     "assertion failed: `pick<int, int>()` did not throw"},
    {"throws, parenthesised", [] { ZEVA_ASSERT_THROWS((pick<int, int>()), std::exception); },
     "assertion failed: `(pick<int, int>())` did not throw std::exception"},
    {"nullopt", [] { ZEVA_ASSERT_EQ(std::optional<int>(3), std::nullopt); },
     "assertion `left == right` failed\n  left: optional(3)\n right: nullopt\n"
     "  expr: ZEVA_ASSERT_EQ(std::optional<int>(3), std::nullopt)"},
    {"operator&", [] { ZEVA_ASSERT_EQ(Amp{1}, Amp{2}, "{}", Amp{3}); },
     "assertion `left == right` failed: 1-byte object <03>\n  left: 1-byte object <01>\n"
     " right: 1-byte object <02>\n  expr: ZEVA_ASSERT_EQ(Amp{1}, Amp{2})"},
};

}  // namespace

// Each failing form is run and its panic text compared; the row name is streamed on mismatch.
TEST(Asserts, WholeArgumentListReachesTheCompiler) {
    for (const MacroCase& c : macro_cases) EXPECT_EQ(panic_text(c.run), c.message) << c.name;
    // Passing forms, with commas the preprocessor cuts at.
    zevatest::rt::CheckScope scope;
    // pick<int, long>() differs by platform, but it only feeds the message, never the condition.
    ZEVA_CHECK(pick<int, int>() == 1, "{} {}", pick<int, long>(), pick<int, int>());
    ZEVA_CHECK_EQ(pick<int, int>(), 1);
    ZEVA_CHECK_NE(pick<int, char>(), pick<int, int>(), "{}", 1);
    // 1 and 1.0 are equal, so even the 1e-9 relative tolerance passes.
    ZEVA_CHECK_NEAR_REL(pick<int, int>(), 1.0, 1e-9);
    // Passes because the expected text equals the thrown message.
    ZEVA_CHECK_THROWS_WITH(thrower<int, int>(), std::runtime_error, "from thrower");
    ZEVA_CHECK_THROWS_ANY(thrower<int, int>());
    ZEVA_CHECK_NO_THROW(pick<int, int>());
    EXPECT_EQ(scope.failed(), 0u);
}

namespace {

// Counts calls to counted; the test that reads it sets it to zero first.
int streamed_evaluations = 0;

// Counts its evaluations: text streamed after a macro is built only when
// the macro fails.
int counted(int v) {
    // Each call of counted adds one, so the count tells how often a streamed operand was
    // evaluated.
    ++streamed_evaluations;
    return v;
}

// Text streamed after a macro joins its message: as the message after the
// first line's ": ", or after the "{}" message and a space; strings and
// characters as written, other values as the report shows them.
const MacroCase streamed_cases[] = {
    {"bool", [] { ZEVA_ASSERT(pick<int, int>() == 2) << "row " << 7; },
     "assertion failed: pick<int, int>() == 2: row 7"},
    {"bool, after a {} message", [] { ZEVA_ASSERT(1 == 2, "row {}", 7) << "of " << 9; },
     "assertion failed: 1 == 2: row 7 of 9"},
    {"eq: on the first line, before the values",
     [] { ZEVA_ASSERT_EQ(pick<int, int>(), 2) << std::string("in ") << std::string_view("table"); },
     "assertion `left == right` failed: in table\n  left: 1\n right: 2\n  expr: ZEVA_ASSERT_EQ(pick<int, int>(), 2)"},
    {"eq, a {} message keeps its quotes", [] { ZEVA_ASSERT_EQ(1, 2, "input {}", "ab") << "ab" << 'c'; },
     "assertion `left == right` failed: input \"ab\" abc\n  left: 1\n right: 2\n  expr: ZEVA_ASSERT_EQ(1, 2)"},
    {"values shown as compared values are",
     [] { ZEVA_ASSERT_NE(1, 1) << 2.5 << ' ' << true << ' ' << std::vector<int>{1, 2} << ' ' << Streamed{4}; },
     "assertion `left != right` failed: 2.5 true [1, 2] streamed 4\n  left: 1\n right: 1\n  expr: ZEVA_ASSERT_NE(1, 1)"},
    {"a null C string", [] { ZEVA_ASSERT(false) << static_cast<const char*>(nullptr); },
     "assertion failed: false: nullptr"},
    {"lines in the text", [] { ZEVA_ASSERT_GT(1, 2) << "a\nb"; },
     "assertion `left > right` failed: a\nb\n  left: 1\n right: 2\n  expr: ZEVA_ASSERT_GT(1, 2)"},
    {"near", [] { ZEVA_ASSERT_NEAR(1.0, 2.0, 0.5) << "x"; },
     "assertion `|left - right| <= tol` failed: x\n  left: 1\n right: 2\n  diff: 1\n   tol: 0.5\n"
     "  expr: ZEVA_ASSERT_NEAR(1.0, 2.0, 0.5)"},
    {"empty text: the report as without it", [] { ZEVA_ASSERT_LE(2, 1) << ""; },
     "assertion `left <= right` failed\n  left: 2\n right: 1\n  expr: ZEVA_ASSERT_LE(2, 1)"},
    {"throws, did not throw", [] { ZEVA_ASSERT_THROWS((pick<int, int>()), std::exception) << "why"; },
     "assertion failed: `(pick<int, int>())` did not throw std::exception: why"},
    {"throws, another type: before the what and expected lines",
     [] { ZEVA_ASSERT_THROWS((thrower<int, int>()), std::logic_error) << "why"; },
     "assertion failed: `(thrower<int, int>())` threw std::runtime_error: why\n  what: \"from thrower\"\n"
     "  expected: std::logic_error"},
    {"throws, text not found", [] { ZEVA_ASSERT_THROWS((thrower<int, int>()), std::runtime_error, "zz") << "why"; },
     "assertion failed: `(thrower<int, int>())` threw std::runtime_error without \"zz\" in its message: why\n"
     "  what: \"from thrower\""},
    {"throws with, another text",
     [] { ZEVA_ASSERT_THROWS_WITH(thrower<int, int>(), std::runtime_error, "x") << "why"; },
     "assertion failed: `thrower<int, int>()` threw std::runtime_error with another message: why\n"
     "  expected: \"x\"\n    actual: \"from thrower\""},
    {"throws any", [] { ZEVA_ASSERT_THROWS_ANY(pick<int, int>()) << "why"; },
     "assertion failed: `pick<int, int>()` did not throw: why"},
    {"no throw", [] { ZEVA_ASSERT_NO_THROW(thrower<int, int>()) << "why"; },
     "assertion failed: `thrower<int, int>()` threw std::runtime_error: why\n  what: \"from thrower\""},
};

}  // namespace

// Each streamed case is run and its panic text compared with the expected text.
TEST(Asserts, StreamedMessage) {
    for (const MacroCase& c : streamed_cases) EXPECT_EQ(panic_text(c.run), c.message) << c.name;
}

// Streamed text is built only when the macro fails, once; a passing macro
// streams nothing. An else after the macro pairs with the caller's if.
TEST(Checks, StreamedMessageOnlyOnFailure) {
    // Makes the checks below count failures instead of throwing.
    zevatest::rt::CheckScope scope;
    streamed_evaluations = 0;
    // None of these four checks fails, so none of their streamed operands may be evaluated.
    ZEVA_CHECK_EQ(1, 1) << counted(1);
    ZEVA_CHECK(true) << counted(2);
    // Passes: thrower throws the expected std::runtime_error.
    ZEVA_CHECK_THROWS((thrower<int, int>()), std::runtime_error) << counted(3);
    ZEVA_CHECK_NO_THROW(pick<int, int>()) << counted(4);
    EXPECT_EQ(streamed_evaluations, 0);
    EXPECT_EQ(scope.failed(), 0u);

    // This check fails, so counted(5) runs exactly once and its value lands in the message.
    ZEVA_CHECK_LT(2, 1) << "row " << counted(5);
    EXPECT_EQ(streamed_evaluations, 1);
    EXPECT_EQ(scope.failed(), 1u);
    // A check's first failure reads "check" where an assertion reads "assertion"; the rest of the
    // layout is the same.
    EXPECT_EQ(zevatest::rt::current_tally()->first_failure().message,
              "check `left < right` failed: row 5\n  left: 2\n right: 1\n  expr: ZEVA_CHECK_LT(2, 1)");

    // If the macro's expansion swallowed the else below, the else would pair with the macro's own
    // if instead of this one and took_else would stay false.
    bool took_else = false;
    // streamed_evaluations is 1 here, so the check is skipped and the else branch is taken.
    if (streamed_evaluations == 0)
        ZEVA_CHECK(false) << "not reached";
    else
        took_else = true;
    EXPECT_TRUE(took_else);
    // Still 1, because the skipped check never ran.
    EXPECT_EQ(scope.failed(), 1u);
}

TEST(Show, NulloptAndNullptr) {
    EXPECT_EQ(shown(std::nullopt), "nullopt");
    EXPECT_EQ(shown(std::optional<std::string>()), "nullopt");
    EXPECT_EQ(shown(nullptr), "nullptr");
    // nullopt and nullptr keep their names inside a pair too.
    EXPECT_EQ(shown(std::make_pair(std::nullopt, nullptr)), "(nullopt, nullptr)");
    // An empty local class, to make sure only std::nullopt's type prints as "nullopt".
    struct Empty {};
    // An empty class of another name is shown by its byte (whose value is
    // not defined), not as nullopt.
    EXPECT_EQ(shown(Empty{}).rfind("1-byte object <", 0), 0u);
    // The byte is read from the object itself, not through the overloaded &.
    EXPECT_EQ(shown(Amp{0x2a}), "1-byte object <2a>");
}
