/*
 * Checks the console formatter byte for byte by driving it into a Recording fake and comparing
 * what the sink received. Each test builds a fresh formatter from the fixture and calls the
 * write_* methods in the order a run uses them: run start, test start, result, run finish, or the
 * discovery calls. Where the summary needs counts or lists, the test fills the shared
 * ConsoleTestState by hand. The recorded text shows colour as {fg:N} and {reset} markers, and
 * these appear only when colour is requested and the sink is the terminal one.
 */
#include "formatters/pretty.hpp"
#include "sink_fakes.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace zevatest;
using namespace zevatest::fakes;
using namespace std::chrono_literals;

namespace {

// rec is shared with every sink the fixture hands out, so a test reads what any formatter it made
// has written. Cases in a loop clear rec->text themselves, because each new formatter appends to
// the same record.
struct PrettyFixture : ::testing::Test {
    std::shared_ptr<Recording> rec = std::make_shared<Recording>();
    TestOpts opts;
    // st is built from opts, so opts has to stay declared above it: members are initialised in
    // declaration order.
    ConsoleTestState st{opts};

    PrettyFormatter make(bool color = false, bool term = false, bool parallel = false, std::size_t width = 0,
                         std::optional<TestTimeOptions> time = std::nullopt) {
        // make takes parallel before width, but the formatter's constructor takes width before
        // parallel. term picks the terminal sink, which is what lets colour markers through.
        return PrettyFormatter(term ? term_sink(rec) : raw_sink(rec), color, width, parallel, time);
    }
};

// Only the unit limits come into play for the desc_named tests below: 50 ms is the first threshold
// and 100 ms the second, as the colouring cases trace.
TestTimeOptions unit_limits_50_100() {
    TestTimeOptions t;
    t.unit_limits = TimeThreshold{50ms, 100ms};
    t.integration_limits = TimeThreshold{500ms, 1000ms};
    t.doctest_limits = TimeThreshold{500ms, 1000ms};
    return t;
}

}  // namespace

TEST_F(PrettyFixture, SerialPassingTestLineAndSummaryArePrintedPieceByPiece) {
    auto f = make();
    TestDesc d = desc_named("a::b");
    f.write_run_start(1, std::nullopt);
    f.write_test_start(d);
    f.write_result(completed_test(d, result::Passed{}, std::nullopt, ""), st);
    // The summary is built from these counters, so the test sets them as a finished run would
    // before asking for it.
    st.passed = 1;
    st.total = 1;
    // write_run_finish returns true for a passing run; the failure-section test gets false once
    // failures are recorded.
    EXPECT_TRUE(f.write_run_finish(st));
    EXPECT_EQ(rec->text,
              "\nrunning 1 test\n"
              "test a::b ... ok\n"
              "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
    // Every piece reaches the sink with its own flush, so the name shows
    // before the result arrives.
    std::vector<std::string> expected = {"\nrunning 1 test\n",
                                         "test a::b ... ",
                                         "ok",
                                         "\n",
                                         "\ntest result: ",
                                         "ok",
                                         ". 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out",
                                         "\n\n"};
    // Colourable words such as ok are pieces of their own, apart from the text around them, both
    // in the test line and in the summary.
    EXPECT_EQ(rec->pieces, expected);
    // An empty pending means nothing was left written but unflushed at the end.
    EXPECT_TRUE(rec->pending.empty());
}

TEST_F(PrettyFixture, RunStartLineNounAndSeed) {
    struct Case {
        std::size_t count;
        std::optional<std::uint64_t> seed;
        const char* expected;
    };
    // Only a count of exactly 1 takes the singular noun, so 0 is plural too. The largest 64-bit
    // seed prints in full as an unsigned number.
    const Case cases[] = {
        {0, std::nullopt, "\nrunning 0 tests\n"},
        {1, std::nullopt, "\nrunning 1 test\n"},
        {2, std::nullopt, "\nrunning 2 tests\n"},
        {1, 42, "\nrunning 1 test (shuffle seed: 42)\n"},
        {3, 18446744073709551615ull, "\nrunning 3 tests (shuffle seed: 18446744073709551615)\n"},
    };
    for (const Case& c : cases) {
        rec->text.clear();
        auto f = make();
        f.write_run_start(c.count, c.seed);
        EXPECT_EQ(rec->text, c.expected) << c.count;
    }
}

TEST_F(PrettyFixture, ResultWordsAndColoursOnATerminal) {
    TestDesc plain = desc_named("t");
    TestDesc ign = desc_named("t");
    ign.ignore = true;
    TestDesc ign_msg = ign;
    ign_msg.ignore_message = "not today";
    struct Case {
        const TestDesc* desc;
        TestResult result;
        const char* expected;
    };
    // A failure's message does not go on the result line, and the captured output given to
    // completed_test is not printed here either. An ignore message is appended after a comma,
    // inside the same colour.
    const Case cases[] = {
        {&plain, result::Passed{}, "{fg:2}ok{reset}\n"},
        {&plain, result::Failed{}, "{fg:1}FAILED{reset}\n"},
        {&plain, result::FailedWithMessage{"boom"}, "{fg:1}FAILED{reset}\n"},
        {&ign, result::Ignored{}, "{fg:3}ignored{reset}\n"},
        {&ign_msg, result::Ignored{}, "{fg:3}ignored, not today{reset}\n"},
        {&plain, result::TimeLimitExceeded{}, "{fg:1}FAILED (time limit exceeded){reset}\n"},
    };
    for (const Case& c : cases) {
        rec->text.clear();
        auto f = make(/*color=*/true, /*term=*/true);
        f.write_result(completed_test(*c.desc, c.result, std::nullopt, "output is not shown here"), st);
        EXPECT_EQ(rec->text, c.expected);
    }
}

TEST_F(PrettyFixture, ColourNeedsBothTheFlagAndATerminal) {
    TestDesc d = desc_named("t");
    {
        auto f = make(/*color=*/true, /*term=*/false);
        f.write_result(completed_test(d, result::Passed{}, std::nullopt, ""), st);
        EXPECT_EQ(rec->text, "ok\n");
    }
    rec->text.clear();
    {
        auto f = make(/*color=*/false, /*term=*/true);
        f.write_result(completed_test(d, result::Failed{}, std::nullopt, ""), st);
        EXPECT_EQ(rec->text, "FAILED\n");
    }
}

TEST_F(PrettyFixture, ParallelModeWritesTheNameWithTheResult) {
    TestDesc d = desc_named("x");
    auto f = make(false, false, /*parallel=*/true);
    f.write_test_start(d);
    // In parallel mode write_test_start writes nothing, so each test's name goes out together with
    // its result in write_result.
    EXPECT_EQ(rec->text, "");
    f.write_result(completed_test(d, result::Passed{}, std::nullopt, ""), st);
    EXPECT_EQ(rec->text, "test x ... ok\n");
}

TEST_F(PrettyFixture, TestPartShowsModeAndPadsOnlyRightPaddedNames) {
    TestDesc panics = desc_named("p");
    panics.should_panic = ShouldPanic::any();
    TestDesc ignored_panics = panics;
    ignored_panics.ignore = true;
    TestDesc compile_fail = desc_named("cf");
    compile_fail.compile_fail = true;
    TestDesc compile_only = desc_named("co");
    compile_only.compile_only = true;
    TestDesc bench = bench_desc_named("bb");
    TestDesc unpadded = desc_named("u");
    struct Case {
        const TestDesc* desc;
        const char* expected;
    };
    // With width 6, only the benchmark name is padded: bb gets four spaces, and the " ... "
    // separator adds the fifth. Plain tests stay unpadded, and an ignored should-panic test loses
    // its mode suffix.
    const Case cases[] = {
        {&panics, "test p - should panic ... "},
        {&ignored_panics, "test p ... "},
        {&compile_fail, "test cf - compile fail ... "},
        {&compile_only, "test co - compile ... "},
        {&bench, "test bb     ... "},
        {&unpadded, "test u ... "},
    };
    for (const Case& c : cases) {
        rec->text.clear();
        auto f = make(false, false, false, /*width=*/6);
        f.write_test_start(*c.desc);
        EXPECT_EQ(rec->text, c.expected);
    }
}

TEST_F(PrettyFixture, TimeoutLine) {
    // The line states 60 seconds even though this formatter was given no time options.
    auto f = make(false, false, true);
    f.write_timeout(desc_named("slow::one"));
    EXPECT_EQ(rec->text, "test slow::one has been running for over 60 seconds\n");
}

// Output blocks keep the order in which failures were added (b, then B) and skip entries with
// empty output. The name list is sorted byte-wise, so B comes before a. Output without a final
// newline gets one, and the invalid byte 0xff comes out as the UTF-8 replacement character EF BF
// BD.
TEST_F(PrettyFixture, FailureSectionWithOutputWithoutOutputAndSortedNames) {
    st.failed = 3;
    st.failures.emplace_back(desc_named("b"), "x");
    st.failures.emplace_back(desc_named("a"), "");
    st.failures.emplace_back(desc_named("B"), "bad \xff byte\n");
    auto f = make();
    // Returns false because failed is non-zero.
    EXPECT_FALSE(f.write_run_finish(st));
    EXPECT_EQ(rec->text,
              "\nfailures:\n"
              "\n"
              "---- b stdout ----\n"
              "x\n"
              "---- B stdout ----\n"
              "bad \xEF\xBF\xBD byte\n\n"
              "\nfailures:\n"
              "    B\n"
              "    a\n"
              "    b\n"
              "\ntest result: FAILED. 0 passed; 3 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

// With no output block to print, the two failures headings are separated by a single empty line.
TEST_F(PrettyFixture, FailureWithoutOutputHasOneEmptyLineBetweenHeadings) {
    st.failed = 1;
    st.failures.emplace_back(desc_named("quiet"), "");
    auto f = make();
    f.write_run_finish(st);
    EXPECT_EQ(rec->text,
              "\nfailures:\n"
              "\nfailures:\n"
              "    quiet\n"
              "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

// failed counts the time-limit failure too, and show_output is what makes the successes section
// appear.
TEST_F(PrettyFixture, SuccessesAndTimeLimitSections) {
    st.options.show_output = true;
    st.passed = 1;
    st.failed = 1;
    st.successes.emplace_back(desc_named("good"), "hi\n");
    st.time_limit_failures.emplace_back(desc_named("slow"), "slow output");
    auto f = make();
    f.write_run_finish(st);
    // The successes come first; the (empty) plain failures list is skipped.
    EXPECT_EQ(rec->text,
              "\nsuccesses:\n"
              "\n---- good stdout ----\nhi\n\n"
              "\nsuccesses:\n"
              "    good\n"
              "\nfailures (time limit exceeded):\n"
              "\n---- slow stdout ----\nslow output\n"
              "\nfailures (time limit exceeded):\n"
              "    slow\n"
              "\ntest result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

TEST_F(PrettyFixture, SectionsDependOnFlagsAndFailedCount) {
    // show_output without successes: the two headings only. Time-limit
    // entries without a failed count (not a complete run) print nothing.
    st.options.show_output = true;
    // The time-limit entry is not printed because failed stays 0. The run still reports ok and
    // write_run_finish returns true.
    st.time_limit_failures.emplace_back(desc_named("slow"), "");
    st.ignored = 2;
    st.measured = 3;
    st.filtered_out = 4;
    auto f = make(true, true);
    EXPECT_TRUE(f.write_run_finish(st));
    EXPECT_EQ(rec->text,
              "\nsuccesses:\n"
              "\nsuccesses:\n"
              "\ntest result: {fg:2}ok{reset}. 0 passed; 0 failed; 2 ignored; 3 measured; 4 filtered out\n\n");
}

TEST_F(PrettyFixture, ListingLines) {
    struct Case {
        std::size_t tests, benchmarks;
        const char* expected_end;
    };
    // The blank line before the count line is written only when at least one test or benchmark was
    // listed, and each noun is singular only at 1.
    const Case cases[] = {
        {0, 0, "0 tests, 0 benchmarks\n"},
        {1, 0, "\n1 test, 0 benchmarks\n"},
        {2, 1, "\n2 tests, 1 benchmark\n"},
        {0, 2, "\n0 tests, 2 benchmarks\n"},
    };
    for (const Case& c : cases) {
        rec->text.clear();
        auto f = make();
        ConsoleTestDiscoveryState ds{opts};
        ds.tests = c.tests;
        ds.benchmarks = c.benchmarks;
        ds.ignored = 7;  // never printed
        f.write_discovery_start();
        f.write_discovery_finish(ds);
        EXPECT_EQ(rec->text, c.expected_end);
    }
    rec->text.clear();
    auto f = make();
    // Each discovered entry is its name, a colon and the kind string passed in.
    f.write_test_discovered(desc_named("m::t"), "test");
    f.write_test_discovered(bench_desc_named("m::b"), "benchmark");
    EXPECT_EQ(rec->text, "m::t: test\nm::b: benchmark\n");
}

TEST_F(PrettyFixture, WriteErrorStopsTheOperation) {
    auto w = std::make_unique<MemWriter>(rec);
    // fail_after 7 lets exactly seven bytes through. Parallel mode puts the name inside
    // write_result, and "test ab" is seven bytes, so the write is cut inside the name and the
    // IoError leaves write_result before the result word.
    w->fail_after = 7;
    PrettyFormatter f(OutputLocation::raw(std::move(w)), false, 0, true, std::nullopt);
    EXPECT_THROW(f.write_result(completed_test(desc_named("abc"), result::Passed{}, std::nullopt, ""), st), IoError);
    EXPECT_EQ(rec->text, "test ab");
}

// ---- pieces that come from the time and benchmark modules ------------------

TEST_F(PrettyFixture, SummaryEndsWithTheRunDuration) {
    // 1500 ms is shown with two decimals, as 1.50s, at the end of the summary line.
    st.exec_time = TestSuiteExecTime{1500ms};
    auto f = make();
    f.write_run_finish(st);
    EXPECT_EQ(rec->text,
              "\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 1.50s\n\n");
}

TEST_F(PrettyFixture, ExecutionTimeIsColouredByTheLimits) {
    struct Case {
        std::chrono::nanoseconds t;
        const char* expected;
    };
    // Below 50 ms the time is uncoloured, from 50 ms to 99 ms it takes colour 3, and from 100 ms
    // on colour 1. So each threshold counts as reached when the time equals it.
    const Case cases[] = {
        {12ms, "{fg:2}ok{reset} <0.012s>\n"},
        {50ms, "{fg:2}ok{reset}{fg:3} <0.050s>{reset}\n"},
        {99ms, "{fg:2}ok{reset}{fg:3} <0.099s>{reset}\n"},
        {100ms, "{fg:2}ok{reset}{fg:1} <0.100s>{reset}\n"},
    };
    for (const Case& c : cases) {
        rec->text.clear();
        auto f = make(/*color=*/true, /*term=*/true, false, 0, unit_limits_50_100());
        f.write_result(completed_test(desc_named("t"), result::Passed{}, TestExecTime{c.t}, ""), st);
        EXPECT_EQ(rec->text, c.expected);
    }
    // Without time options no time is shown; with colour off it is never
    // coloured.
    rec->text.clear();
    // make() passes no time options, so even 100 ms is not shown.
    make().write_result(completed_test(desc_named("t"), result::Passed{}, TestExecTime{100ms}, ""), st);
    EXPECT_EQ(rec->text, "ok\n");
    rec->text.clear();
    // With colour off and a terminal sink, the limits still make the time appear, but without
    // markers.
    make(false, true, false, 0, unit_limits_50_100())
        .write_result(completed_test(desc_named("t"), result::Passed{}, TestExecTime{100ms}, ""), st);
    EXPECT_EQ(rec->text, "ok <0.100s>\n");
}

TEST_F(PrettyFixture, BenchmarkLine) {
    auto f = make(true, true, false, 6);
    TestDesc d = bench_desc_named("bb");
    f.write_test_start(d);
    // The figure after +/- is 1300 minus 1200, shown with two decimals. The first figure gets a
    // thousands comma, and the throughput ends the line.
    f.write_result(completed_test(d, bench_result(1234.5, 1200, 1300, 250), std::nullopt, ""), st);
    EXPECT_EQ(rec->text, "test bb     ... {fg:6}bench{reset}:       1,234.50 ns/iter (+/- 100.00) = 250 MB/s\n");
}
