/*
 * Checks the terse console formatter's output byte for byte as written to a recording sink. Each
 * passed or ignored test adds one mark to an open line, which is closed with a done/total count
 * after 87 marks or before a failure; each failure then gets its own "--- FAILED" line. A fixture
 * shares one Recording between the formatter's sink and the test, and a terminal sink records
 * colour changes as {fg:N} and {reset} tags. Run start, timeout, benchmark, summary and listing
 * output are checked the same way, as is the line state after a write throws IoError.
 */
#include "formatters/terse.hpp"
#include "sink_fakes.hpp"

#include <gtest/gtest.h>

using namespace zevatest;
using namespace zevatest::fakes;

namespace {

struct TerseFixture : ::testing::Test {
    // Shared with the sink returned by term_sink or raw_sink, so the test reads rec->text after
    // each formatter call.
    std::shared_ptr<Recording> rec = std::make_shared<Recording>();
    TestOpts opts;
    ConsoleTestState st{opts};

    TerseFormatter make(bool color = false, bool term = false, bool parallel = false, std::size_t width = 0) {
        // term picks the terminal sink, whose colour changes appear in rec->text; width pads names
        // in "test NAME ..." lines, so "bb" becomes "bb  " at width 4.
        return TerseFormatter(term ? term_sink(rec) : raw_sink(rec), color, width, parallel);
    }
    void passes(TerseFormatter& f, int n) {
        for (int i = 0; i < n; ++i) f.write_result(completed_test(desc_named("p"), result::Passed{}, std::nullopt, ""), st);
    }
};

}  // namespace

TEST_F(TerseFixture, EightySevenMarksToALineThenTheProgressCount) {
    auto f = make();
    f.write_run_start(100, std::nullopt);
    // Clears the run-start header so expectations cover the marks alone.
    rec->text.clear();
    passes(f, 88);
    EXPECT_EQ(rec->text, std::string(87, '.') + " 87/100\n" + ".");
    passes(f, 86);
    // 88 + 86 = 174 results close a second full line; the count is not clamped to the announced
    // total of 100.
    EXPECT_EQ(rec->text, std::string(87, '.') + " 87/100\n" + std::string(87, '.') + " 174/100\n");
}

TEST_F(TerseFixture, FailureEndsTheLineOfMarksAndCountsInTheNextProgress) {
    auto f = make();
    f.write_run_start(200, std::nullopt);
    rec->text.clear();
    passes(f, 5);
    f.write_result(completed_test(desc_named("m::bad"), result::FailedWithMessage{"why"}, std::nullopt, "out"), st);
    passes(f, 87);
    // The count in "93/200" is 5 + 1 + 87, so the failure is counted though it prints no mark; its
    // message and output stay out of the progress.
    EXPECT_EQ(rec->text, "..... 5/200\nm::bad --- FAILED\n" + std::string(87, '.') + " 93/200\n");
}

TEST_F(TerseFixture, FailureFirstHasNoProgressLineAndTwoFailuresInARow) {
    auto f = make();
    f.write_run_start(3, std::nullopt);
    rec->text.clear();
    f.write_result(completed_test(desc_named("a"), result::Failed{}, std::nullopt, ""), st);
    f.write_result(completed_test(desc_named("b"), result::TimeLimitExceeded{}, std::nullopt, ""), st);
    passes(f, 1);
    // With no open line the first failure writes no count; a time-limit result is also shown as
    // FAILED, and the trailing mark opens a line left unterminated.
    EXPECT_EQ(rec->text, "a --- FAILED\nb --- FAILED\n.");
}

TEST_F(TerseFixture, MarksAndFailureWordAreColouredOnATerminal) {
    auto f = make(true, true);
    f.write_run_start(3, std::nullopt);
    rec->text.clear();
    TestDesc ign = desc_named("i");
    ign.ignore = true;
    ign.ignore_message = "later";
    f.write_result(completed_test(desc_named("p"), result::Passed{}, std::nullopt, ""), st);
    f.write_result(completed_test(ign, result::Ignored{}, std::nullopt, ""), st);
    f.write_result(completed_test(desc_named("f"), result::Failed{}, std::nullopt, ""), st);
    // The ignored result adds a mark "i" and counts toward "2/3"; the count and the failing test's
    // name stay uncoloured.
    EXPECT_EQ(rec->text, "{fg:2}.{reset}{fg:3}i{reset} 2/3\nf --- {fg:1}FAILED{reset}\n");
}

TEST_F(TerseFixture, RunStartAndTimeoutLinesMatchThePrettyOnes) {
    auto f = make();
    f.write_run_start(1, 7);
    f.write_timeout(desc_named("slow"));
    // Nothing is cleared, so the header and the timeout line are checked together, with the seed
    // shown in the header.
    EXPECT_EQ(rec->text, "\nrunning 1 test (shuffle seed: 7)\ntest slow has been running for over 60 seconds\n");
}

TEST_F(TerseFixture, OnlySerialBenchmarksAnnounceTheirStart) {
    TestDesc bench = bench_desc_named("bb");
    TestDesc test = desc_named("tt");
    {
        auto f = make(false, false, false, 4);
        f.write_test_start(test);
        EXPECT_EQ(rec->text, "");
        f.write_test_start(bench);
        // Plain tests never announce their start; a benchmark does only when the run is not
        // parallel.
        EXPECT_EQ(rec->text, "test bb   ... ");
    }
    rec->text.clear();
    auto f = make(false, false, true, 4);
    f.write_test_start(bench);
    EXPECT_EQ(rec->text, "");
}

TEST_F(TerseFixture, SummaryListsFailuresButNotTimeLimitFailures) {
    // A time-limit failure alone still gets the (empty) failures section.
    st.failed = 1;
    st.time_limit_failures.emplace_back(desc_named("slow"), "o");
    auto f = make();
    EXPECT_FALSE(f.write_run_finish(st));
    EXPECT_EQ(rec->text,
              "\nfailures:\n"
              "\nfailures:\n"
              "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

TEST_F(TerseFixture, SummaryWithOutputsAndFailures) {
    st.options.show_output = true;
    st.passed = 1;
    st.failed = 1;
    st.successes.emplace_back(desc_named("good"), "g");
    st.failures.emplace_back(desc_named("bad"), "note: boom");
    auto f = make(true, true);
    EXPECT_FALSE(f.write_run_finish(st));
    EXPECT_EQ(rec->text,
              "\nsuccesses:\n\n---- good stdout ----\ng\n\nsuccesses:\n    good\n"
              "\nfailures:\n\n---- bad stdout ----\nnote: boom\n\nfailures:\n    bad\n"
              "\ntest result: {fg:1}FAILED{reset}. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

// The extra line appears only when the run had exactly one test and that ignored test carries an
// ignore_message.
TEST_F(TerseFixture, SingleIgnoredTestWithMessageGetsAnExtraLine) {
    TestDesc with_msg = desc_named("only");
    with_msg.ignore = true;
    with_msg.ignore_message = "flaky";
    TestDesc without_msg = desc_named("only");
    without_msg.ignore = true;
    struct Case {
        std::size_t run_total;
        const TestDesc* desc;
        bool extra;
    };
    const Case cases[] = {{1, &with_msg, true}, {2, &with_msg, false}, {1, &without_msg, false}};
    const std::string summary =
        "\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out\n\n";
    for (const Case& c : cases) {
        rec->text.clear();
        ConsoleTestState s{opts};
        s.ignored = 1;
        s.ignored_tests.emplace_back(*c.desc, "");
        auto f = make();
        f.write_run_start(c.run_total, std::nullopt);
        EXPECT_TRUE(f.write_run_finish(s));
        const std::string start = c.run_total == 1 ? "\nrunning 1 test\n" : "\nrunning 2 tests\n";
        EXPECT_EQ(rec->text, start + summary + (c.extra ? "test: only, ignore_message: flaky\n\n" : ""));
    }
}

TEST_F(TerseFixture, ListingPrintsEntriesOnly) {
    auto f = make();
    ConsoleTestDiscoveryState ds{opts};
    f.write_discovery_start();
    f.write_test_discovered(desc_named("a"), "test");
    f.write_test_discovered(bench_desc_named("b"), "benchmark");
    ds.tests = 1;
    ds.benchmarks = 1;
    f.write_discovery_finish(ds);
    // Listing writes one "name: kind" line per entry with no header or count line, though the
    // counts are set.
    EXPECT_EQ(rec->text, "a: test\nb: benchmark\n");
}

TEST_F(TerseFixture, FailedProgressWriteKeepsTheColumn) {
    auto owned = std::make_unique<MemWriter>(rec);
    MemWriter* w = owned.get();
    TerseFormatter f(OutputLocation::raw(std::move(owned)), false, 0, false);
    f.write_run_start(10, std::nullopt);
    rec->text.clear();
    passes(f, 2);
    // Counts every byte the writer has taken, not just rec->text: the 18-byte header "\nrunning 10
    // tests\n" plus the 2 marks, so the failure's progress write throws.
    w->fail_after = 18 + 2;  // everything written so far
    EXPECT_THROW(f.write_result(completed_test(desc_named("x"), result::Failed{}, std::nullopt, ""), st), IoError);
    w->fail_after = static_cast<std::size_t>(-1);
    // The line of marks is still open, so the next failure ends it first.
    f.write_result(completed_test(desc_named("x"), result::Failed{}, std::nullopt, ""), st);
    // The failed write left the mark line open, so the later failure still writes " 2/10" before
    // its own line.
    EXPECT_EQ(rec->text, ".. 2/10\nx --- FAILED\n");
}

// ---- needs fmt_bench_samples ------------------------------------------------

TEST_F(TerseFixture, BenchmarksDoNotMoveTheMarks) {
    auto f = make(false, false, true, 4);
    f.write_run_start(90, std::nullopt);
    rec->text.clear();
    passes(f, 86);
    f.write_result(completed_test(bench_desc_named("bb"), bench_result(1234.5, 1200, 1300, 0), std::nullopt, ""), st);
    passes(f, 1);
    // In parallel mode the benchmark result is written in the middle of the mark line and adds
    // neither a mark nor a count: after 86 + 1 passes the line closes at "87/90".
    EXPECT_EQ(rec->text, std::string(86, '.') + "test bb   ... bench:       1,234.50 ns/iter (+/- 100.00)\n" + ". 87/90\n");
}
