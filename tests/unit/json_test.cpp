/*
 * Checks the JSON formatter's one-line-per-event output byte for byte: discovery, run start, test
 * start and timeout, per-test results, benchmark results and the run summary. JsonFixture connects
 * the formatter to a Recording sink and a console state built from default options. Its result
 * helper clears the recording, writes one completed test and requires exactly one write per
 * object. Two fixture-free tests check EscapedString and fmt_f64 directly.
 */
#include "formatters/json.hpp"

#include "formatters/text.hpp"
#include "sink_fakes.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace zevatest;
using namespace zevatest::fakes;
using namespace std::chrono_literals;

namespace {

// Members initialise in declaration order, so opts must come before st, which is built from it,
// and rec before f, whose sink is made from rec.
struct JsonFixture : ::testing::Test {
    std::shared_ptr<Recording> rec = std::make_shared<Recording>();
    TestOpts opts;
    ConsoleTestState st{opts};
    JsonFormatter f{raw_sink(rec)};

    // Clears the recorded text and write list before each call, so the return value holds only
    // this object. out is the captured output handed to the completed test.
    std::string result(const TestDesc& d, const TestResult& r, std::optional<TestExecTime> t = std::nullopt,
                       std::string_view out = "") {
        rec->text.clear();
        rec->writes.clear();
        f.write_result(completed_test(d, r, t, out), st);
        EXPECT_EQ(rec->writes.size(), 1u) << "one write per object";
        return rec->text;
    }
};

}  // namespace

TEST(EscapedString, RewritesQuotesBackslashesAndControlBytes) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\"b", "a\\\"b"},
        {"a\\b", "a\\\\b"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {std::string("\x00", 1), "\\u0000"},
        {"\x0b", "\\u000b"},
        {"\x1f", "\\u001f"},
        {"\x7f", "\\u007f"},
        {"\x1b[0m", "\\u001b[0m"},
        {"\xC3\xA9\xE2\x82\xAC/", "\xC3\xA9\xE2\x82\xAC/"},  // UTF-8 bytes and '/' are copied
        {"\xff", "\xff"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapedString{c.in}.str(), c.out) << c.in;
}

// Prints the shortest digits that round-trip, always in positional notation, so 1e21 becomes 22
// digits and 1e-7 shows six zeros after the point.
TEST(FmtF64, ShortestRoundTripWithoutExponent) {
    struct Case {
        double v;
        const char* out;
    };
    const Case cases[] = {
        {0.0, "0"},          {2.0, "2"},           {0.0015, "0.0015"}, {0.002, "0.002"},
        {0.1, "0.1"},        {1234.5, "1234.5"},   {100.0, "100"},     {1e21, "1000000000000000000000"},
        {1e-7, "0.0000001"}, {1.2345, "1.2345"},   {1.0 / 3, "0.3333333333333333"},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt_f64(c.v), c.out) << c.v;
}

// The name and the ignore message are escaped, and a descriptor with no source position writes an
// empty path and zero lines and columns. The kind string passed to write_test_discovered becomes
// the "type" value. The summary's total is tests plus benchmarks, 1 + 1 = 2.
TEST_F(JsonFixture, DiscoveryObjects) {
    TestDesc d = desc_named("a \"q\" \\ b");
    d.ignore = true;
    d.ignore_message = "needs \"net\"";
    d.source_path = "src/x.cpp";
    d.start_line = 3;
    d.start_col = 5;
    d.end_line = 7;
    d.end_col = 9;
    f.write_discovery_start();
    f.write_test_discovered(d, "test");
    f.write_test_discovered(bench_desc_named("b"), "benchmark");
    ConsoleTestDiscoveryState ds{opts};
    ds.tests = 1;
    ds.benchmarks = 1;
    ds.ignored = 1;
    f.write_discovery_finish(ds);
    EXPECT_EQ(rec->text,
              "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
              "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"a \\\"q\\\" \\\\ b\", \"ignore\": true, "
              "\"ignore_message\": \"needs \\\"net\\\"\", \"source_path\": \"src/x.cpp\", \"start_line\": 3, "
              "\"start_col\": 5, \"end_line\": 7, \"end_col\": 9 }\n"
              "{ \"type\": \"benchmark\", \"event\": \"discovered\", \"name\": \"b\", \"ignore\": false, "
              "\"ignore_message\": \"\", \"source_path\": \"\", \"start_line\": 0, \"start_col\": 0, \"end_line\": 0, "
              "\"end_col\": 0 }\n"
              "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 1, \"benchmarks\": 1, \"total\": 2, "
              "\"ignored\": 1 }\n");
    EXPECT_EQ(rec->writes.size(), 4u);
}

TEST_F(JsonFixture, RunStartStartedAndTimeoutObjects) {
    // shuffle_seed is written only when a seed is passed; a test count of 0 is still written.
    f.write_run_start(2, std::nullopt);
    f.write_run_start(0, 99);
    f.write_test_start(desc_named("t\"1"));
    f.write_timeout(desc_named("t\\2"));
    EXPECT_EQ(rec->text,
              "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 2 }\n"
              "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 0, \"shuffle_seed\": 99 }\n"
              "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"t\\\"1\" }\n"
              "{ \"type\": \"test\", \"event\": \"timeout\", \"name\": \"t\\\\2\" }\n");
    EXPECT_EQ(rec->writes.size(), 4u);
}

TEST_F(JsonFixture, ResultObjectsAndTheStdoutMember) {
    TestDesc t = desc_named("m::t");
    TestDesc ign = desc_named("m::i");
    ign.ignore = true;
    TestDesc ign_msg = ign;
    ign_msg.ignore_message = "why\tnot";

    // A passing test's output is dropped. A failure adds a stdout member only when the output is
    // non-empty, followed by message when there is one. A time-limit failure reports event failed
    // with a reason member, and an ignore message is written as message.
    EXPECT_EQ(result(t, result::Passed{}, std::nullopt, "hidden"),
              "{ \"type\": \"test\", \"name\": \"m::t\", \"event\": \"ok\" }\n");
    EXPECT_EQ(result(t, result::Failed{}, std::nullopt, "line\n"),
              "{ \"type\": \"test\", \"name\": \"m::t\", \"event\": \"failed\", \"stdout\": \"line\\n\" }\n");
    EXPECT_EQ(result(t, result::Failed{}, std::nullopt, ""),
              "{ \"type\": \"test\", \"name\": \"m::t\", \"event\": \"failed\" }\n");
    EXPECT_EQ(result(t, result::FailedWithMessage{"bo\"om"}, std::nullopt, "out"),
              "{ \"type\": \"test\", \"name\": \"m::t\", \"event\": \"failed\", \"stdout\": \"out\", "
              "\"message\": \"bo\\\"om\" }\n");
    EXPECT_EQ(result(ign, result::Ignored{}),
              "{ \"type\": \"test\", \"name\": \"m::i\", \"event\": \"ignored\" }\n");
    EXPECT_EQ(result(ign_msg, result::Ignored{}),
              "{ \"type\": \"test\", \"name\": \"m::i\", \"event\": \"ignored\", \"message\": \"why\\tnot\" }\n");
    EXPECT_EQ(result(t, result::TimeLimitExceeded{}, std::nullopt, "x"),
              "{ \"type\": \"test\", \"name\": \"m::t\", \"event\": \"failed\", \"stdout\": \"x\", "
              "\"reason\": \"time limit exceeded\" }\n");
    // Invalid UTF-8 is replaced before escaping.
    EXPECT_EQ(result(t, result::Failed{}, std::nullopt, "a\xff\x01"),
              "{ \"type\": \"test\", \"name\": \"m::t\", \"event\": \"failed\", \"stdout\": \"a\xEF\xBF\xBD\\u0001\" }\n");
}

// Setting show_output on the state's options is enough for the formatter to add a passing test's
// output, and then only when it is non-empty.
TEST_F(JsonFixture, ShowOutputAddsAPassingTestsNonEmptyOutput) {
    st.options.show_output = true;
    TestDesc t = desc_named("t");
    EXPECT_EQ(result(t, result::Passed{}, std::nullopt, "hi"),
              "{ \"type\": \"test\", \"name\": \"t\", \"event\": \"ok\", \"stdout\": \"hi\" }\n");
    EXPECT_EQ(result(t, result::Passed{}, std::nullopt, ""),
              "{ \"type\": \"test\", \"name\": \"t\", \"event\": \"ok\" }\n");
}

// exec_time is in seconds, comes before stdout and uses the shortest form, so 1500us gives 0.0015.
TEST_F(JsonFixture, ExecutionTimesAreShortestDecimals) {
    TestDesc t = desc_named("t");
    EXPECT_EQ(result(t, result::Passed{}, TestExecTime{2s}),
              "{ \"type\": \"test\", \"name\": \"t\", \"event\": \"ok\", \"exec_time\": 2 }\n");
    EXPECT_EQ(result(t, result::FailedWithMessage{"m"}, TestExecTime{1500us}, "o"),
              "{ \"type\": \"test\", \"name\": \"t\", \"event\": \"failed\", \"exec_time\": 0.0015, "
              "\"stdout\": \"o\", \"message\": \"m\" }\n");
}

// A bench object has its own type and leaves out exec time and output. In both calls the deviation
// shown equals the difference of the two middle arguments (1300 - 1200 = 100, 7.25 - 7 = 0.25).
// mib_per_second is omitted when it is zero.
TEST_F(JsonFixture, BenchmarkObject) {
    TestDesc b = bench_desc_named("h::fnv");
    EXPECT_EQ(result(b, bench_result(1234.5, 1200, 1300, 250), TestExecTime{1s}, "dropped"),
              "{ \"type\": \"bench\", \"name\": \"h::fnv\", \"median\": 1234.5, \"deviation\": 100, "
              "\"mib_per_second\": 250 }\n");
    EXPECT_EQ(result(b, bench_result(7, 7, 7.25, 0)),
              "{ \"type\": \"bench\", \"name\": \"h::fnv\", \"median\": 7, \"deviation\": 0.25 }\n");
}

// write_run_finish returns true only while no test has failed, and the event reads ok or failed to
// match. exec_time is added only once the state holds a suite time.
TEST_F(JsonFixture, RunFinishObject) {
    st.passed = 1;
    st.ignored = 2;
    st.measured = 3;
    st.filtered_out = 4;
    EXPECT_TRUE(f.write_run_finish(st));
    st.failed = 5;
    st.exec_time = TestSuiteExecTime{250ms};
    EXPECT_FALSE(f.write_run_finish(st));
    EXPECT_EQ(rec->text,
              "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 1, \"failed\": 0, \"ignored\": 2, "
              "\"measured\": 3, \"filtered_out\": 4 }\n"
              "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 1, \"failed\": 5, \"ignored\": 2, "
              "\"measured\": 3, \"filtered_out\": 4, \"exec_time\": 0.25 }\n");
    EXPECT_EQ(rec->writes.size(), 2u);
}

// The writer fails after ten bytes, which is exactly `{ "type": `. The IoError propagates out of
// write_run_start and only those ten bytes remain, which shows the object goes out as one write
// that can be cut short.
TEST_F(JsonFixture, ObjectIsCutWhereTheWriteFailed) {
    auto w = std::make_unique<MemWriter>(rec);
    w->fail_after = 10;
    JsonFormatter g{OutputLocation::raw(std::move(w))};
    EXPECT_THROW(g.write_run_start(1, std::nullopt), IoError);
    EXPECT_EQ(rec->text, "{ \"type\": ");
}
