/*
 * Checks how calc_result turns a test's should_panic expectation, its panic payload and optional
 * timing into a TestResult variant, and the message texts it builds. A table compares only the
 * variant alternative through variant_index, while later tests check exact messages, including the
 * debug_str escaping and the type_id_debug text for non-string payloads. Equality of TestResult
 * values is checked for each alternative and each benchmark field. The time tests fix when a
 * result that met its expectation becomes TimeLimitExceeded.
 */
#include "model/test_result.hpp"

#include "base/variant.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <regex>
#include <string>
#include <typeindex>
#include <typeinfo>

using namespace zevatest;
using namespace std::chrono_literals;

namespace {

// Text payloads are what "containing" expectations inspect; a type_index payload stands for a
// panic carrying a non-string value.
PanicPayload text_panic(std::string text) { return PanicPayload(std::move(text)); }
PanicPayload value_panic(const std::type_info& type) { return PanicPayload(std::type_index(type)); }

// Fixed at 12:34 so that messages which include a source location have a known position.
TestDesc desc_expecting(ShouldPanic sp, std::string_view source_path = "") {
    TestDesc d;
    d.name = TestName::static_name("suite::case");
    d.should_panic = sp;
    d.source_path = source_path;
    d.start_line = 12;
    d.start_col = 34;
    return d;
}

// Passing no time options or no measured time turns the time check off, as CalcResultTime shows.
const std::optional<TestTimeOptions> kNoTime;
const std::optional<TestExecTime> kNoExecTime;

// The expected kinds of calc_result's table, as alternative indexes.
namespace K {
// Alternative indexes let one table compare kinds with r.index() without building each expected
// value.
constexpr std::size_t Passed = variant_index<TestResult, result::Passed>;
constexpr std::size_t Failed = variant_index<TestResult, result::Failed>;
constexpr std::size_t FailedWithMessage = variant_index<TestResult, result::FailedWithMessage>;
}  // namespace K

// Any other alternative records a failure and yields an empty string, so a wrong kind fails both
// the check here and the caller's message comparison.
std::string message_of(const TestResult& r) {
    const auto* failed_with = std::get_if<result::FailedWithMessage>(&r);
    EXPECT_TRUE(failed_with != nullptr);
    return failed_with != nullptr ? failed_with->message : std::string();
}

}  // namespace

// A non-string payload satisfies any() but never containing(); the match is case sensitive, an
// empty expected string matches any text, and an expected string longer than the payload fails.
TEST(CalcResult, Table) {
    const std::optional<PanicPayload> success = std::nullopt;
    const std::optional<PanicPayload> panic_text = text_panic("big boom here");
    const std::optional<PanicPayload> panic_value = value_panic(typeid(int));
    struct Case {
        const char* what;
        ShouldPanic sp;
        std::optional<PanicPayload> outcome;
        std::size_t kind;
    };
    const Case cases[] = {
        {"no panic, success", ShouldPanic::no(), success, K::Passed},
        {"no panic, panic", ShouldPanic::no(), panic_text, K::Failed},
        {"no panic, non-text panic", ShouldPanic::no(), panic_value, K::Failed},
        {"any panic, success", ShouldPanic::any(), success, K::FailedWithMessage},
        {"any panic, panic", ShouldPanic::any(), panic_text, K::Passed},
        {"any panic, non-text panic", ShouldPanic::any(), panic_value, K::Passed},
        {"containing, success", ShouldPanic::containing("boom"), success, K::FailedWithMessage},
        {"containing, substring", ShouldPanic::containing("boom"), panic_text, K::Passed},
        {"containing, whole text", ShouldPanic::containing("big boom here"), panic_text, K::Passed},
        {"containing, empty expected", ShouldPanic::containing(""), panic_text, K::Passed},
        {"containing, case differs", ShouldPanic::containing("Boom"), panic_text, K::FailedWithMessage},
        {"containing, longer than payload", ShouldPanic::containing("big boom here!"), panic_text,
         K::FailedWithMessage},
        {"containing, non-text", ShouldPanic::containing("boom"), panic_value, K::FailedWithMessage},
    };
    for (const Case& c : cases) {
        const TestResult r = calc_result(desc_expecting(c.sp), c.outcome, kNoTime, kNoExecTime);
        EXPECT_EQ(r.index(), c.kind) << c.what;
    }
}

TEST(CalcResult, ErrorReturnedByBodyIsATextPanic) {
    // A body that returns an error message reaches calc_result as a text
    // payload: it fails a plain test without the message and satisfies
    // should_panic.
    const std::optional<PanicPayload> returned_error = text_panic("returned error");
    EXPECT_EQ(calc_result(desc_expecting(ShouldPanic::no()), returned_error, kNoTime, kNoExecTime),
              TestResult{result::Failed{}});
    EXPECT_EQ(calc_result(desc_expecting(ShouldPanic::any()), returned_error, kNoTime, kNoExecTime),
              TestResult{result::Passed{}});
    EXPECT_EQ(calc_result(desc_expecting(ShouldPanic::containing("error")), returned_error, kNoTime, kNoExecTime),
              TestResult{result::Passed{}});
}

TEST(CalcResult, DidNotPanicMessage) {
    EXPECT_EQ(message_of(calc_result(desc_expecting(ShouldPanic::any()), std::nullopt, kNoTime, kNoExecTime)),
              "test did not panic as expected");
    EXPECT_EQ(message_of(calc_result(desc_expecting(ShouldPanic::any(), "tests/x.cpp"), std::nullopt, kNoTime,
                                     kNoExecTime)),
              "test did not panic as expected at tests/x.cpp:12:34");
    EXPECT_EQ(message_of(calc_result(desc_expecting(ShouldPanic::containing("z"), "a.cpp"), std::nullopt, kNoTime,
                                     kNoExecTime)),
              "test did not panic as expected at a.cpp:12:34");
}

TEST(CalcResult, WrongTextMessage) {
    const TestResult r =
        calc_result(desc_expecting(ShouldPanic::containing("boom")), text_panic("Boom \"quoted\"\n"), kNoTime, kNoExecTime);
    // Both strings pass through debug_str, so the quotes and newline appear escaped, and the two
    // labels are right-aligned on their colons.
    EXPECT_EQ(message_of(r),
              "panic did not contain expected string\n"
              "      panic message: \"Boom \\\"quoted\\\"\\n\"\n"
              " expected substring: \"boom\"");
}

TEST(CalcResult, NonTextMessage) {
    const TestResult r =
        calc_result(desc_expecting(ShouldPanic::containing("a\tb")), value_panic(typeid(int)), kNoTime, kNoExecTime);
    // The payload's type is shown through type_id_debug and the expected text is escaped, so the
    // tab becomes \t.
    EXPECT_EQ(message_of(r),
              "expected panic with string value,\n"
              " found non-string value: `" +
                  type_id_debug(typeid(int).name()) +
                  "`\n"
                  "     expected substring: \"a\\tb\"");
}

TEST(TypeIdDebug, FormAndStability) {
    const std::string a = type_id_debug(typeid(int).name());
    // The form is "TypeId(0x" followed by 32 lowercase hex digits and ")"; the same type name
    // gives the same text and these different types give different texts.
    EXPECT_TRUE(std::regex_match(a, std::regex("TypeId\\(0x[0-9a-f]{32}\\)"))) << a;
    EXPECT_EQ(type_id_debug(typeid(int).name()), a);
    EXPECT_NE(type_id_debug(typeid(long).name()), a);
    EXPECT_NE(type_id_debug(typeid(double).name()), type_id_debug(typeid(float).name()));
    // The two halves come from different hashes.
    EXPECT_NE(a.substr(9, 16), a.substr(25, 16));
}

TEST(DebugStr, Escapes) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"plain text", "\"plain text\""},
        {"it's", "\"it's\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\n\r\t", "\"\\n\\r\\t\""},
        {std::string("a\0b", 3), "\"a\\0b\""},
        {"\x01\x1b\x1f\x7f", "\"\\u{1}\\u{1b}\\u{1f}\\u{7f}\""},
        {"\xC2\x80\xC2\x9F", "\"\\u{80}\\u{9f}\""},                                // C1 controls
        {"\xC2\xA0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC2\xA0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        // Bytes that are not well-formed UTF-8 are shown one by one.
        {"a\xFF" "b", "\"a\\xffb\""},
        {"\xC3", "\"\\xc3\""},                                                     // truncated sequence
        {"\xC0\xAF", "\"\\xc0\\xaf\""},                                             // overlong
        {"\xED\xA0\x80", "\"\\xed\\xa0\\x80\""},                                    // surrogate
        {"\xF4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},                           // above U+10FFFF
        {"\x05", "\"\\u{5}\""},
    };
    for (const Case& c : cases) EXPECT_EQ(debug_str(c.in), c.out) << c.in;
}

TEST(TestResultEquality, VariantAndPayload) {
    EXPECT_EQ(TestResult{result::Passed{}}, TestResult{result::Passed{}});
    EXPECT_NE(TestResult{result::Passed{}}, TestResult{result::Failed{}});
    // Two failing alternatives differ even when the message is empty, because the alternative is
    // compared first.
    EXPECT_NE(TestResult{result::Failed{}}, TestResult{result::FailedWithMessage{""}});
    EXPECT_EQ(TestResult{result::FailedWithMessage{"x"}}, TestResult{result::FailedWithMessage{"x"}});
    EXPECT_NE(TestResult{result::FailedWithMessage{"x"}}, TestResult{result::FailedWithMessage{"y"}});
    EXPECT_NE(TestResult{result::Ignored{}}, TestResult{result::TimeLimitExceeded{}});

    BenchMeasurement a;
    a.ns_iter_summary.median = 10;
    a.mb_per_second = 5;
    BenchMeasurement b = a;
    EXPECT_EQ(TestResult{result::Benchmarked{a}}, TestResult{result::Benchmarked{b}});
    b.mb_per_second = 6;
    EXPECT_NE(TestResult{result::Benchmarked{a}}, TestResult{result::Benchmarked{b}});
    b = a;
    // Every benchmark statistic takes part, including each quartile and mb_per_second.
    b.ns_iter_summary.quartiles[2] = 1;
    EXPECT_NE(TestResult{result::Benchmarked{a}}, TestResult{result::Benchmarked{b}});
    // A NaN statistic equals nothing, itself included.
    b = a;
    b.ns_iter_summary.std_dev_pct = std::nan("");
    EXPECT_NE(TestResult{result::Benchmarked{b}}, TestResult{result::Benchmarked{b}});
}

// The time check: only a result that met its expectation is compared with
// the critical time, and only when ensure_time is set.
TEST(CalcResultTime, OffOrUnmeasuredNeverExceeds) {
    // The check needs all three: ensure_time on, time options present and a measured time; a
    // result that failed its expectation stays Failed however long it ran.
    TestTimeOptions opts;
    opts.ensure_time = false;
    opts.unit_limits = TimeThreshold{50ms, 100ms};
    const TestDesc d = desc_expecting(ShouldPanic::no());
    EXPECT_EQ(calc_result(d, std::nullopt, opts, TestExecTime{10s}), TestResult{result::Passed{}});
    opts.ensure_time = true;
    EXPECT_EQ(calc_result(d, std::nullopt, opts, kNoExecTime), TestResult{result::Passed{}});
    EXPECT_EQ(calc_result(d, std::nullopt, kNoTime, TestExecTime{10s}), TestResult{result::Passed{}});
    // Failures stay failures however long they ran.
    EXPECT_EQ(calc_result(d, text_panic("x"), opts, TestExecTime{10s}), TestResult{result::Failed{}});
}

// Needs TestTimeOptions::is_critical.
TEST(CalcResultTime, CriticalThresholdIsInclusive) {
    TestTimeOptions opts;
    opts.ensure_time = true;
    opts.unit_limits = TimeThreshold{50ms, 100ms};
    opts.integration_limits = TimeThreshold{500ms, 1000ms};
    TestDesc d = desc_expecting(ShouldPanic::no());
    const TestResult exceeded = result::TimeLimitExceeded{};
    // The second threshold value is critical and a time equal to it already exceeds: 100ms fails,
    // 99ms passes.
    EXPECT_EQ(calc_result(d, std::nullopt, opts, TestExecTime{100ms}), exceeded);
    EXPECT_EQ(calc_result(d, std::nullopt, opts, TestExecTime{99ms}), TestResult{result::Passed{}});
    // Integration tests use integration_limits, so the same check happens at 1000ms.
    d.test_type = TestType::Integration;
    EXPECT_EQ(calc_result(d, std::nullopt, opts, TestExecTime{999ms}), TestResult{result::Passed{}});
    EXPECT_EQ(calc_result(d, std::nullopt, opts, TestExecTime{1000ms}), exceeded);
    // A test that panicked as expected is checked too.
    TestDesc panics = desc_expecting(ShouldPanic::containing("boom"));
    // Meeting the panic expectation yields Passed first, which the time check then turns into
    // TimeLimitExceeded; a wrong panic message stays FailedWithMessage.
    EXPECT_EQ(calc_result(panics, text_panic("boom"), opts, TestExecTime{100ms}), exceeded);
    EXPECT_TRUE(std::holds_alternative<result::FailedWithMessage>(
        calc_result(panics, text_panic("bang"), opts, TestExecTime{100ms})));
}

// Needs TestTimeOptions::is_critical.
TEST(CalcResultTime, UnclassifiedUsesFixed120Seconds) {
    TestTimeOptions opts;
    opts.ensure_time = true;
    // Limits this small would fail any unit test; they show unclassified tests ignore them.
    opts.unit_limits = TimeThreshold{1ms, 2ms};
    TestDesc d = desc_expecting(ShouldPanic::no());
    d.test_type = TestType::Unclassified;
    EXPECT_EQ(calc_result(d, std::nullopt, opts, TestExecTime{119900ms}), TestResult{result::Passed{}});
    // 119.9s passes and 120s exceeds, the same inclusive bound as the configured limits.
    EXPECT_EQ(calc_result(d, std::nullopt, opts, TestExecTime{120s}), TestResult{result::TimeLimitExceeded{}});
}
