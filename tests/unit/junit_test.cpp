/*
 * Checks the JUnit formatter and its text helpers. write_run_start writes only the XML
 * declaration, and the per-test callbacks write nothing. write_run_finish writes one suite holding
 * a testcase element for each buffered result, with counts read from ConsoleTestState. The
 * fixture's formatter writes into a Recording, and report_of runs a single result through a whole
 * report, checks the fixed header and tail, and returns only the testcase part between them. The
 * free-function tests pin down str_to_cdata, xml_attr_escape, xml_char_safe and parse_class_name,
 * which shape the text and names seen in the report tests.
 */
#include "formatters/junit.hpp"
#include "sink_fakes.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace zevatest;
using namespace zevatest::fakes;
using namespace std::chrono_literals;

namespace {

// The declaration alone, with no trailing newline. It is all write_run_start writes, so it never
// appears in a report_of result, which starts at the suite.
const std::string DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Every report ends this way: empty system-out and system-err elements, both closing tags and one
// newline.
const std::string TAIL = "<system-out/><system-err/></testsuite></testsuites>\n";

// Expected opening of a report: errors and id are always 0, name and package always "test", and a
// space comes before the final ">". Arguments come in the order failures, tests, skipped, so
// suite(1, 1, 0) yields failures="1" tests="1" skipped="0".
std::string suite(std::size_t failures, std::size_t tests, std::size_t skipped) {
    return "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
           std::to_string(failures) + "\" tests=\"" + std::to_string(tests) + "\" skipped=\"" +
           std::to_string(skipped) + "\" >";
}

// Members initialize in declaration order, so opts exists before st is built from it. Tests set
// st's counters and options by hand, because write_run_finish reads them for the header and
// write_result leaves them unchanged (two results still give suite(0, 0, 0) below).
struct JunitFixture : ::testing::Test {
    std::shared_ptr<Recording> rec = std::make_shared<Recording>();
    TestOpts opts;
    ConsoleTestState st{opts};
    JunitFormatter f{raw_sink(rec)};

    // Runs one result through a fresh report and returns the testcase part.
    std::string report_of(const TestDesc& d, const TestResult& r, std::optional<TestExecTime> t, std::string_view out) {
        // Cleared first because a test calls report_of several times on one fixture. A finished
        // report also empties the formatter's buffered results, so each call sees only its own
        // result.
        rec->text.clear();
        f.write_result(completed_test(d, r, t, out), st);
        f.write_run_finish(st);
        // The header is rebuilt from st as the test left it, so a test expecting a failure sets
        // st.failed and st.total before calling.
        const std::string head = suite(st.failed, st.total, st.ignored);
        EXPECT_EQ(rec->text.substr(0, head.size()), head);
        // The report must hold at least the header and the tail for the slicing below to mean
        // anything.
        EXPECT_GE(rec->text.size(), head.size() + TAIL.size());
        EXPECT_EQ(rec->text.substr(rec->text.size() - TAIL.size()), TAIL);
        // What lies between header and tail: the testcase element, or an empty string when the
        // result wrote nothing, as for an ignored test.
        return rec->text.substr(head.size(), rec->text.size() - head.size() - TAIL.size());
    }
};

}  // namespace

// write_run_finish returns true once the whole report is written; the counts are zero because st
// was never changed.
TEST_F(JunitFixture, EmptyRunWritesDeclarationAndEmptySuite) {
    f.write_run_start(0, 5);
    EXPECT_EQ(rec->text, DECL);
    EXPECT_TRUE(f.write_run_finish(st));
    EXPECT_EQ(rec->text, DECL + suite(0, 0, 0) + TAIL);
}

// Even a failed result with output writes nothing yet; the formatter holds every result until
// write_run_finish.
TEST_F(JunitFixture, NothingIsWrittenPerTest) {
    TestDesc d = desc_named("a");
    f.write_discovery_start();
    f.write_test_discovered(d, "test");
    f.write_test_start(d);
    f.write_timeout(d);
    f.write_result(completed_test(d, result::Failed{}, std::nullopt, "out"), st);
    EXPECT_EQ(rec->text, "");
}

// Times print without trailing zeros: 2ms gives "0.002", 2s gives "2", and no time gives "0". A
// passing test's output is written only when st.options.show_output is set. With it, "printed\n"
// becomes a CDATA section, then the line feed as &#xA;, then an empty section for what follows the
// newline.
TEST_F(JunitFixture, PassingTests) {
    TestDesc d = desc_named("tests::ok");
    EXPECT_EQ(report_of(d, result::Passed{}, TestExecTime{2ms}, ""),
              "<testcase classname=\"tests\" name=\"ok\" time=\"0.002\"/>");
    EXPECT_EQ(report_of(d, result::Passed{}, TestExecTime{2s}, "printed"),
              "<testcase classname=\"tests\" name=\"ok\" time=\"2\"/>");
    // show_output stays set for the rest of this test, so the last case shows that empty output
    // still gives a self-closing element.
    st.options.show_output = true;
    EXPECT_EQ(report_of(d, result::Passed{}, std::nullopt, "printed\n"),
              "<testcase classname=\"tests\" name=\"ok\" time=\"0\"><system-out><![CDATA[printed]]>&#xA;"
              "<![CDATA[]]></system-out></testcase>");
    EXPECT_EQ(report_of(d, result::Passed{}, std::nullopt, ""),
              "<testcase classname=\"tests\" name=\"ok\" time=\"0\"/>");
}

// Failures get a failure element of type "assert", and their output is written even without
// show_output; a message goes into an escaped message attribute placed before type.
TEST_F(JunitFixture, FailingTests) {
    TestDesc d = desc_named("m::bad");
    // Counts set to one failed test so report_of's header check holds for every case here.
    st.failed = 1;
    st.total = 1;
    EXPECT_EQ(report_of(d, result::Failed{}, std::nullopt, ""),
              "<testcase classname=\"m\" name=\"bad\" time=\"0\"><failure type=\"assert\"/></testcase>");
    // 1500us prints as "0.0015". The byte \xff is replaced by the three bytes the helper tests
    // below call fffd.
    EXPECT_EQ(report_of(d, result::Failed{}, TestExecTime{1500us}, "a\xff"),
              "<testcase classname=\"m\" name=\"bad\" time=\"0.0015\"><failure type=\"assert\"/>"
              "<system-out><![CDATA[a\xEF\xBF\xBD]]></system-out></testcase>");
    EXPECT_EQ(report_of(d, result::FailedWithMessage{"line \"one\"\nline <two> & more"}, std::nullopt, ""),
              "<testcase classname=\"m\" name=\"bad\" time=\"0\"><failure message=\"line &quot;one&quot;&#xA;"
              "line &lt;two> &amp; more\" type=\"assert\"/></testcase>");
    // A time-limit failure has type "timeout", and its output is dropped even though it is
    // non-empty.
    EXPECT_EQ(report_of(d, result::TimeLimitExceeded{}, TestExecTime{3s}, "not written"),
              "<testcase classname=\"m\" name=\"bad\" time=\"3\"><failure type=\"timeout\"/></testcase>");
}

// Benchmarks put "benchmark::" before the class, with "main" as the class when the name holds no
// "::". Their time attribute shows the last bench_result argument (12345.5, 400), not the
// TestExecTime. Note the space before "/>".
TEST_F(JunitFixture, BenchmarksAndIgnoredTests) {
    EXPECT_EQ(report_of(bench_desc_named("hash::fnv"), bench_result(10, 9, 11, 0, 12345.5), TestExecTime{1s}, ""),
              "<testcase classname=\"benchmark::hash\" name=\"fnv\" time=\"12345.5\" />");
    EXPECT_EQ(report_of(bench_desc_named("solo"), bench_result(10, 9, 11, 0, 400), std::nullopt, ""),
              "<testcase classname=\"benchmark::main\" name=\"solo\" time=\"400\" />");
    // An ignored test writes no testcase at all and its output "x" is dropped; st counts it so the
    // header shows skipped="1".
    TestDesc ign = desc_named("skip::me");
    ign.ignore = true;
    st.ignored = 1;
    st.total = 1;
    EXPECT_EQ(report_of(ign, result::Ignored{}, std::nullopt, "x"), "");
}

// Results come out in the order written, not sorted by name: "z::b" precedes "a::a". A second
// finish writes an empty suite, so a report empties the buffer.
TEST_F(JunitFixture, ResultsAreKeptInArrivalOrderAndEmptiedByTheReport) {
    f.write_result(completed_test(desc_named("z::b"), result::Passed{}, std::nullopt, ""), st);
    f.write_result(completed_test(desc_named("a::a"), result::Passed{}, std::nullopt, ""), st);
    f.write_run_finish(st);
    EXPECT_EQ(rec->text, suite(0, 0, 0) +
                             "<testcase classname=\"z\" name=\"b\" time=\"0\"/>"
                             "<testcase classname=\"a\" name=\"a\" time=\"0\"/>" +
                             TAIL);
    rec->text.clear();
    f.write_run_finish(st);
    EXPECT_EQ(rec->text, suite(0, 0, 0) + TAIL);
}

// The formatter owns its MemWriter, so w keeps a raw pointer to change fail_after after ownership
// moved. With the limit at the header size plus 5, the header and the five bytes "<test" reach
// rec, then write_run_finish throws IoError. Resetting the limit and finishing again writes an
// empty suite, showing the failed report also dropped both buffered results.
TEST_F(JunitFixture, WriteErrorEndsTheReportAndDropsTheRest) {
    auto owned = std::make_unique<MemWriter>(rec);
    MemWriter* w = owned.get();
    JunitFormatter g{OutputLocation::raw(std::move(owned))};
    g.write_result(completed_test(desc_named("a"), result::Passed{}, std::nullopt, ""), st);
    g.write_result(completed_test(desc_named("b"), result::Passed{}, std::nullopt, ""), st);
    w->fail_after = suite(0, 0, 0).size() + 5;
    EXPECT_THROW(g.write_run_finish(st), IoError);
    EXPECT_EQ(rec->text, suite(0, 0, 0) + "<test");
    // The largest size_t, so no later write reaches the limit.
    w->fail_after = static_cast<std::size_t>(-1);
    rec->text.clear();
    EXPECT_TRUE(g.write_run_finish(st));
    EXPECT_EQ(rec->text, suite(0, 0, 0) + TAIL);
}

// Each line becomes its own CDATA section, and each line feed is written between sections as
// &#xA;. Empty input, a leading newline and a trailing newline therefore all yield empty sections.
// "]]>" and "<?" are split across sections: in "a]]>b<?c\nd" the first section holds "a]]", the
// second ">b<", the third "?c", then &#xA; and "d".
TEST(StrToCdata, KeepsOutputOnOneLineAndOutOfMarkup) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", "<![CDATA[]]>"},
        {"plain & <b>", "<![CDATA[plain & <b>]]>"},
        {"a]]>b<?c\nd", "<![CDATA[a]]]]><![CDATA[>b<]]><![CDATA[?c]]>&#xA;<![CDATA[d]]>"},
        {"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
        {"end\n", "<![CDATA[end]]>&#xA;<![CDATA[]]>"},
        {"\nstart", "<![CDATA[]]>&#xA;<![CDATA[start]]>"},
        {"]]>]]>", "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
    };
    for (const Case& c : cases) EXPECT_EQ(str_to_cdata(c.in), c.out) << c.in;
}

// Only &, <, " and the line feed change; >, the single quote and the tab pass through as they are.
TEST(XmlAttrEscape, EscapesAmpLessQuoteAndLineFeed) {
    EXPECT_EQ(xml_attr_escape("a&b<c>d\"e'f\ng\th"), "a&amp;b&lt;c>d&quot;e'f&#xA;g\th");
}

// Tab, CR and LF survive; NUL and the other control bytes below 0x20 each become fffd, while 0x7F
// is kept. Of the three-byte sequences beginning EF BF, those ending BE and BF are replaced, and
// the one ending BD (fffd itself) is kept. The cut-off EF BF at the end and the two-byte sequence
// pass unchanged.
TEST(XmlCharSafe, ReplacesCharactersXmlForbids) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"tab\tcr\rlf\n", "tab\tcr\rlf\n"},
        {std::string("a\0b", 3), "a" + fffd + "b"},
        {"\x01\x1f\x7f", fffd + fffd + "\x7f"},
        {"\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD|\xEF\xBF", fffd + "|" + fffd + "|" + fffd + "|\xEF\xBF"},
        {"\xC3\xA9", "\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(xml_char_safe(c.in), c.out) << c.in;
    // Both escaping helpers apply the same replacement before their own escaping.
    EXPECT_EQ(str_to_cdata("x\x01\ny"), "<![CDATA[x" + fffd + "]]>&#xA;<![CDATA[y]]>");
    EXPECT_EQ(xml_attr_escape("m\x02&"), "m" + fffd + "&amp;");
}

// Unit names split at a "::": at class_name_size when that offset starts a "::", otherwise at the
// last "::" found scanning from the left without overlap. So "a:::b" splits after "a", leaving
// ":b", while "a::::b" splits after "a::". A name with no "::" gets JUNIT_TOP_LEVEL_CLASS.
// Integration and Unclassified tests keep the whole name under a fixed class. Doc names split once
// on " - " with surrounding spaces trimmed; no separator, or more than one, leaves the name whole
// under JUNIT_UNSPLIT_DOC_CLASS.
TEST(ParseClassName, ByTestType) {
    struct Case {
        TestType type;
        std::string_view name;
        std::string cls, test;
        std::size_t class_name_size = 0;  // a table row's or typed test's split point
    };
    const Case cases[] = {
        {TestType::Unit, "a::b::c", "a::b", "c"},
        // A typed test or table row splits after its own name, whatever
        // "::" the type or label holds.
        {TestType::Unit, "t::list::std::list<int>", "t::list", "std::list<int>", 7},
        {TestType::Unit, "t::map<int, std::string>", "t", "map<int, std::string>", 1},
        {TestType::Unit, "t::a::b", "t", "a::b", 1},
        // A split point that is not at a "::", or past the name: the last "::".
        {TestType::Unit, "t::a::b", "t::a", "b", 2},
        {TestType::Unit, "t::a::b", "t::a", "b", 40},
        {TestType::Integration, "t::std::list<int>", "integration", "t::std::list<int>", 1},
        {TestType::Unit, "solo", std::string(JUNIT_TOP_LEVEL_CLASS), "solo"},
        {TestType::Unit, "a:::b", "a", ":b"},
        {TestType::Unit, "a::::b", "a::", "b"},
        {TestType::Unit, "a::", "a", ""},
        {TestType::Integration, "a::b", "integration", "a::b"},
        {TestType::Doc, "src/lib.rs - foo (line 3)", "src/lib.rs", "foo (line 3)"},
        {TestType::Doc, "  a.cpp  -  x::y (line 1) ", "a.cpp", "x::y (line 1)"},
        {TestType::Doc, "no separator", std::string(JUNIT_UNSPLIT_DOC_CLASS), "no separator"},
        {TestType::Doc, "a - b - c", std::string(JUNIT_UNSPLIT_DOC_CLASS), "a - b - c"},
        {TestType::Unclassified, "a::b", "unknown", "a::b"},
    };
    for (const Case& c : cases) {
        TestDesc d = desc_named(c.name);
        d.test_type = c.type;
        d.class_name_size = c.class_name_size;
        auto [cls, test] = parse_class_name(d);
        EXPECT_EQ(cls, c.cls) << c.name;
        EXPECT_EQ(test, c.test) << c.name;
    }
}

// Both attributes are escaped after the split: the "::" is found in the raw name, so the & lands
// in the class and the quotes and < in the test name.
TEST_F(JunitFixture, NamesAreEscapedInAttributes) {
    TestDesc d = desc_named("a&b::\"c\"<d>");
    EXPECT_EQ(report_of(d, result::Passed{}, std::nullopt, ""),
              "<testcase classname=\"a&amp;b\" name=\"&quot;c&quot;&lt;d>\" time=\"0\"/>");
}
