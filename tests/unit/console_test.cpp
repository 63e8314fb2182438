/*
 * Checks the console layer of the harness: OutputLocation::write_all, the counters, lists and log
 * of ConsoleTestState, the order in which on_test_event updates them, stdout batching, formatter
 * choice, name_width, and the list and run drivers. In-memory writers (MemWriter, Recording) and
 * descriptor helpers come from sink_fakes.hpp. Tests of real output send file descriptor 1 to a
 * temporary file through StdoutToFile and compare the bytes, with times replaced by regex first.
 * Each test builds its own TestOpts and state, so nothing is shared between tests.
 */
#include "console/console.hpp"
#include "base/io.hpp"
#include "formatters/json.hpp"
#include "formatters/junit.hpp"
#include "formatters/pretty.hpp"
#include "formatters/terse.hpp"
#include "sink_fakes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace zevatest;
using namespace zevatest::fakes;
using namespace std::chrono_literals;

namespace {

// ---- the sink's write_all --------------------------------------------------

// Accepts `per_call` bytes per write (0: none), failing with EINTR on the
// calls listed in `interrupt_on`.
class ScriptedWriter final : public Writer {
public:
    // `interrupt_on` holds 1-based call numbers; a listed call throws instead of writing.
    ScriptedWriter(std::size_t per_call, std::vector<int> interrupt_on = {})
        : per_call_(per_call), interrupt_on_(std::move(interrupt_on)) {}
    // calls is counted before the interrupt check, so interrupted calls take up numbers too.
    std::size_t write(const char* data, std::size_t len) override {
        ++calls;
        for (int c : interrupt_on_)
            if (c == calls) throw IoError::from_errno(EINTR);
        // Accepts at most per_call_ bytes, so per_call 0 always returns 0.
        std::size_t n = std::min(len, per_call_);
        got.append(data, n);
        return n;
    }
    void flush() override {}
    // Public so tests can read them after the writer is owned by an OutputLocation.
    int calls = 0;
    std::string got;

private:
    std::size_t per_call_;
    std::vector<int> interrupt_on_;
};

}  // namespace

// A writer that accepts 0 bytes would loop forever if retried, so write_all reports WriteZero with
// this message and debug text.
TEST(OutputLocationWriteAll, WriterAcceptingNothingFailsWithWriteZero) {
    OutputLocation out = OutputLocation::raw(std::make_unique<ScriptedWriter>(0));
    try {
        out.write_all("abc");
        FAIL() << "expected an error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.kind(), IoError::Kind::WriteZero);
        EXPECT_EQ(e.message(), "failed to write whole buffer");
        EXPECT_EQ(e.debug(), "Custom { kind: WriteZero, error: \"failed to write whole buffer\" }");
    }
    // An empty input succeeds without a write.
    auto w = std::make_unique<ScriptedWriter>(0);
    // The raw pointer is taken before ownership moves, so the call count stays readable.
    ScriptedWriter* raw = w.get();
    OutputLocation empty = OutputLocation::raw(std::move(w));
    empty.write_all("");
    EXPECT_EQ(raw->calls, 0);
}

TEST(OutputLocationWriteAll, PartialAndInterruptedWritesAreCompleted) {
    // EINTR is retried instead of reported, and short writes continue from where they stopped.
    auto w = std::make_unique<ScriptedWriter>(2, std::vector<int>{2, 3});
    ScriptedWriter* raw = w.get();
    OutputLocation out = OutputLocation::raw(std::move(w));
    out.write_all("hello");
    EXPECT_EQ(raw->got, "hello");
    EXPECT_EQ(raw->calls, 5);  // 2 bytes, EINTR, EINTR, 2 bytes, 1 byte
}

// ---- run state -----------------------------------------------------------

namespace {

// Builds a CompletedTest with the given result, captured output and optional time.
CompletedTest completed(std::string_view name, TestResult r, std::string out = "",
                        std::optional<TestExecTime> t = std::nullopt) {
    CompletedTest c;
    c.desc = desc_named(name);
    c.result = std::move(r);
    c.exec_time = t;
    c.captured_output = std::move(out);
    return c;
}

// Test names in list order; the captured output is left out.
std::vector<std::string> names_of(const std::vector<std::pair<TestDesc, std::string>>& list) {
    std::vector<std::string> v;
    for (const auto& [d, o] : list) v.emplace_back(d.name.as_slice());
    return v;
}

}  // namespace

// Failed, FailedWithMessage and TimeLimitExceeded all add to `failed` (4 here). A time-limit
// failure goes to time_limit_failures, not to failures. The benchmark counts as measured, and
// current_test_count sums to 8.
TEST(HandleTestResult, CountersListsAndNote) {
    TestOpts opts;
    opts.options.show_output = true;
    ConsoleTestState st{opts};
    handle_test_result(st, completed("p1", result::Passed{}, "p-out"));
    handle_test_result(st, completed("f1", result::Failed{}, "f-out"));
    handle_test_result(st, completed("f2", result::FailedWithMessage{"boom"}, "printed"));
    handle_test_result(st, completed("f3", result::FailedWithMessage{"quiet"}, ""));
    handle_test_result(st, completed("i1", result::Ignored{}, "i-out"));
    handle_test_result(st, completed("b1", bench_result(500, 450, 700, 3), "bench-out"));
    handle_test_result(st, completed("t1", result::TimeLimitExceeded{}, "t-out"));
    handle_test_result(st, completed("p2", result::Passed{}));

    EXPECT_EQ(st.passed, 2u);
    EXPECT_EQ(st.failed, 4u);
    EXPECT_EQ(st.ignored, 1u);
    EXPECT_EQ(st.measured, 1u);
    EXPECT_EQ(st.current_test_count(), 8u);
    EXPECT_EQ(st.filtered_out, 0u);

    EXPECT_EQ(names_of(st.successes), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(names_of(st.failures), (std::vector<std::string>{"f1", "f2", "f3"}));
    EXPECT_EQ(names_of(st.ignored_tests), (std::vector<std::string>{"i1"}));
    EXPECT_EQ(names_of(st.time_limit_failures), (std::vector<std::string>{"t1"}));
    EXPECT_EQ(st.successes[0].second, "p-out");
    EXPECT_EQ(st.failures[0].second, "f-out");
    // A message is added as "note: <message>" right after the captured output, with no separator
    // between them.
    EXPECT_EQ(st.failures[1].second, "printednote: boom");
    EXPECT_EQ(st.failures[2].second, "note: quiet");
    EXPECT_EQ(st.ignored_tests[0].second, "i-out");
    EXPECT_EQ(st.time_limit_failures[0].second, "t-out");
}

namespace {

// Records what the formatter saw, including the state's counters at the
// time of each call.
class SpyFormatter final : public OutputFormatter {
public:
    // One entry per call, in call order.
    std::vector<std::string> calls;
    void write_discovery_start() override { calls.push_back("discovery_start"); }
    void write_test_discovered(const TestDesc& d, std::string_view k) override {
        calls.push_back("discovered " + std::string(d.name.as_slice()) + " " + std::string(k));
    }
    void write_discovery_finish(const ConsoleTestDiscoveryState&) override { calls.push_back("discovery_finish"); }
    void write_run_start(std::size_t n, std::optional<std::uint64_t> seed) override {
        calls.push_back("run_start " + std::to_string(n) + " " + (seed ? std::to_string(*seed) : "-"));
    }
    void write_test_start(const TestDesc& d) override { calls.push_back("start " + std::string(d.name.as_slice())); }
    void write_timeout(const TestDesc& d) override { calls.push_back("timeout " + std::string(d.name.as_slice())); }
    // Records the counters at the time of the call, which is how the test sees that the state is
    // updated after the formatter runs.
    void write_result(const CompletedTest& c, const ConsoleTestState& st) override {
        calls.push_back("result " + std::string(c.desc.name.as_slice()) + " out=" + c.captured_output +
                        " passed=" + std::to_string(st.passed) + " failed=" + std::to_string(st.failed) +
                        " failures=" + std::to_string(st.failures.size()));
    }
    // Reports success only when nothing failed.
    bool write_run_finish(const ConsoleTestState& st) override {
        calls.push_back("run_finish");
        return st.failed == 0;
    }
};

// Both helpers wrap a value in the TestEvent variant.
TestEvent planned(std::size_t n, std::optional<std::uint64_t> seed) { return event::Planned{n, seed}; }
TestEvent completed_event(CompletedTest c) { return c; }

}  // namespace

// FilteredOut sets a counter without calling the formatter, and Planned sets total and calls
// write_run_start. Each result reaches the formatter before the counters and lists change. Only
// results are written to the log.
TEST(OnTestEvent, DispatchesAndUpdatesStateAfterTheFormatter) {
    TestOpts opts;
    ConsoleTestState st{opts};
    auto rec = std::make_shared<Recording>();
    st.log_file = std::make_unique<MemWriter>(rec);
    SpyFormatter spy;

    on_test_event(event::FilteredOut{4}, st, spy);
    on_test_event(planned(2, 77), st, spy);
    on_test_event(event::Starting{desc_named("a")}, st, spy);
    on_test_event(event::Timeout{desc_named("a")}, st, spy);
    on_test_event(completed_event(completed("a", result::FailedWithMessage{"m"}, "x")), st, spy);
    on_test_event(completed_event(completed("b", result::Passed{})), st, spy);

    EXPECT_EQ(st.filtered_out, 4u);
    EXPECT_EQ(st.total, 2u);
    EXPECT_EQ(st.failed, 1u);
    EXPECT_EQ(st.passed, 1u);
    // The formatter sees the output without the note, and the counters as
    // they were before the result.
    std::vector<std::string> expected = {"run_start 2 77", "start a", "timeout a",
                                         "result a out=x passed=0 failed=0 failures=0",
                                         "result b out= passed=0 failed=1 failures=1"};
    EXPECT_EQ(spy.calls, expected);
    EXPECT_EQ(rec->text, "failed: m a\nok b\n");
}

// The log line is written first: when it fails the exception leaves before the formatter is called
// and before any counter or list changes.
TEST(OnTestEvent, FailedLogWriteStopsTheEvent) {
    TestOpts opts;
    ConsoleTestState st{opts};
    auto rec = std::make_shared<Recording>();
    auto log = std::make_unique<MemWriter>(rec);
    log->fail_after = 0;
    st.log_file = std::move(log);
    SpyFormatter spy;
    EXPECT_THROW(on_test_event(completed_event(completed("a", result::Passed{})), st, spy), IoError);
    EXPECT_TRUE(spy.calls.empty());
    EXPECT_EQ(st.passed, 0u);
    EXPECT_TRUE(st.successes.empty());
}

// Passing tests are kept only for a format that prints them at the end:
// pretty and terse, with --show-output.
TEST(HandleTestResult, PassingTestsAreKeptOnlyWhereTheSuccessesArePrinted) {
    // Only the format and show_output vary; a failure is kept in every case.
    struct Case {
        OutputFormat format;
        bool show_output;
        bool kept;
    };
    const Case cases[] = {
        {OutputFormat::Pretty, false, false}, {OutputFormat::Pretty, true, true},
        {OutputFormat::Terse, true, true},    {OutputFormat::Json, true, false},
        {OutputFormat::Junit, true, false},
    };
    for (const Case& c : cases) {
        TestOpts opts;
        opts.output_format = c.format;
        opts.options.show_output = c.show_output;
        ConsoleTestState st{opts};
        handle_test_result(st, completed("p1", result::Passed{}, "p-out"));
        handle_test_result(st, completed("f1", result::Failed{}, "f-out"));
        EXPECT_EQ(st.passed, 1u);
        EXPECT_EQ(st.successes.size(), c.kept ? 1u : 0u) << static_cast<int>(c.format) << ' ' << c.show_output;
        EXPECT_EQ(names_of(st.failures), (std::vector<std::string>{"f1"}));
    }
}

// A line without a time takes two writes (status and name, then newline); with a time the time is
// a third write. A message is written as is, newline included, between "failed: " and the name.
TEST(WriteLogResult, OneLinePerResultInThreeWrites) {
    TestOpts opts;
    ConsoleTestState st{opts};
    auto rec = std::make_shared<Recording>();
    st.log_file = std::make_unique<MemWriter>(rec);
    TestDesc ign = desc_named("m::i");
    ign.ignore = true;
    TestDesc ign_msg = ign;
    ign_msg.ignore_message = "later";

    st.write_log_result(desc_named("m::p"), result::Passed{}, std::nullopt);
    EXPECT_EQ(rec->writes, (std::vector<std::string>{"ok m::p", "\n"}));
    st.write_log_result(desc_named("m::f"), result::Failed{}, std::nullopt);
    st.write_log_result(desc_named("m::f"), result::FailedWithMessage{"bad\nthing"}, std::nullopt);
    st.write_log_result(ign, result::Ignored{}, std::nullopt);
    st.write_log_result(ign_msg, result::Ignored{}, std::nullopt);
    st.write_log_result(desc_named("m::t"), result::TimeLimitExceeded{}, std::nullopt);
    EXPECT_EQ(rec->text,
              "ok m::p\n"
              "failed m::f\n"
              "failed: bad\nthing m::f\n"
              "ignored m::i\n"
              "ignored: later m::i\n"
              "failed (time limit exceeded) m::t\n");
}

// Without a log file, writes do nothing, and the discovery state does not even call the function
// that produces the text.
TEST(WriteLogResult, WithoutLogFileNothingHappens) {
    TestOpts opts;
    ConsoleTestState st{opts};
    st.write_log("x");
    st.write_log_result(desc_named("a"), result::Passed{}, std::nullopt);
    ConsoleTestDiscoveryState ds{opts};
    bool produced = false;
    ds.write_log([&] {
        produced = true;
        return std::string("x");
    });
    EXPECT_FALSE(produced);
}

// Opening the log truncates old contents, for both ConsoleTestState and ConsoleTestDiscoveryState.
// A path in a missing directory makes either constructor throw, with kind NotFound for the first.
TEST(ConsoleTestStateNew, LogFileIsCreatedTruncatedOrReportsItsError) {
    std::string dir_template = (std::filesystem::temp_directory_path() / "zevatest_console_XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir_template.data()), nullptr);
    const std::string dir = dir_template;
    const std::string path = dir + "/log.txt";
    {
        std::ofstream(path) << "old contents that must disappear";
    }
    TestOpts opts;
    opts.logfile = path;
    {
        ConsoleTestState st{opts};
        ASSERT_NE(st.log_file, nullptr);
        st.write_log("new\n");
    }
    {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_EQ(ss.str(), "new\n");
    }
    {
        ConsoleTestDiscoveryState ds{opts};
        ds.write_log([] { return std::string("test a\n"); });
    }
    {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_EQ(ss.str(), "test a\n");
    }
    opts.logfile = dir + "/missing/log.txt";
    try {
        ConsoleTestState st{opts};
        FAIL() << "expected an error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.kind(), IoError::Kind::NotFound);
    }
    EXPECT_THROW(ConsoleTestDiscoveryState{opts}, IoError);
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
}

// Needs TestExecTime::to_string and fmt_bench_samples.
TEST(WriteLogResult, ExecutionTimeAndBenchmarkLines) {
    TestOpts opts;
    ConsoleTestState st{opts};
    auto rec = std::make_shared<Recording>();
    st.log_file = std::make_unique<MemWriter>(rec);
    // 12 ms prints as seconds with three decimals.
    st.write_log_result(desc_named("m::p"), result::Passed{}, TestExecTime{12ms});
    EXPECT_EQ(rec->writes, (std::vector<std::string>{"ok m::p", " <0.012s>", "\n"}));
    rec->text.clear();
    // A benchmark's log line holds its plain (unpadded) name.
    st.write_log_result(bench_desc_named("m::b"), bench_result(1234.5, 1200, 1300, 0), std::nullopt);
    // The time and deviation column is right-aligned to 14 bytes: six spaces before "1,234.50".
    EXPECT_EQ(rec->text, "      1,234.50 ns/iter (+/- 100.00) m::b\n");
}

// ---- drivers over the real standard output ---------------------------------

namespace {

// Sends file descriptor 1 to a temporary file for the lifetime of the object.
class StdoutToFile {
public:
    // stdout is flushed first so output buffered earlier does not land in the file. fd 1 is kept
    // in saved_ so restore() can put it back.
    StdoutToFile() {
        std::fflush(stdout);
        file_ = std::tmpfile();
        saved_ = ::dup(1);
        ::dup2(::fileno(file_), 1);
    }
    // Restores fd 1 before closing the file it points to.
    ~StdoutToFile() { restore(); if (file_) std::fclose(file_); }
    // Bytes written so far, without ending the redirection.
    long size() const {
        struct stat st {};
        ::fstat(::fileno(file_), &st);
        return static_cast<long>(st.st_size);
    }
    // Ends the redirection, then rewinds, because the shared file offset sits at the end after the
    // writes.
    std::string text() {
        restore();
        std::string s;
        std::rewind(file_);
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) s.append(buf, n);
        return s;
    }

private:
    // saved_ = -1 makes a second call do nothing. stdout is flushed first so pending stdio bytes
    // go to the file, not to the restored terminal.
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

}  // namespace

// The monitor writes what it prints for one read of records in one go.
TEST(StdoutBatch, HoldsWhatStdoutWriterWritesUntilFlushedOrEnded) {
    // While a StdoutBatch lives, StdoutWriter's bytes are held: 0 bytes reach the file until flush
    // writes all 14 of "test a ... ok\n". Leaving the scope writes the rest, and later writes go
    // straight out.
    StdoutToFile cap;
    StdoutWriter w;
    {
        StdoutBatch batch;
        w.write_all("test a ... ");
        w.write_all("ok\n");
        EXPECT_EQ(cap.size(), 0);
        batch.flush();
        EXPECT_EQ(cap.size(), 14);
        batch.flush();  // nothing held: nothing written twice
        EXPECT_EQ(cap.size(), 14);
        w.write_all("test b ... ok\n");
    }
    w.write_all("after\n");
    EXPECT_EQ(cap.text(), "test a ... ok\ntest b ... ok\nafter\n");
}

// A process about to abort writes what the batch held, once, before its last words.
TEST(StdoutBatch, HeldBytesAreWrittenOnceByAProcessAboutToDie) {
    // The held 14 bytes are written by write_stdout_batch_while_dying, called with stdout_lock
    // held. Ending the batch afterwards does not write them again.
    StdoutToFile cap;
    StdoutWriter w;
    {
        StdoutBatch batch;
        w.write_all("test a ... ok\n");
        {
            LockGuard g(stdout_lock());
            write_stdout_batch_while_dying();
        }
        EXPECT_EQ(cap.size(), 14);
    }
    EXPECT_EQ(cap.text(), "test a ... ok\n");
}

// The format option alone picks the formatter class. With one thread, pretty output prints "test
// <name> ... " when a test starts; with two it prints nothing then. Color is off so no escape
// codes show up.
TEST(GetFormatter, FormatByOptionAndParallelModeByWorkerCount) {
    TestOpts opts;
    const std::pair<OutputFormat, const std::type_info*> kinds[] = {
        {OutputFormat::Pretty, &typeid(PrettyFormatter)},
        {OutputFormat::Terse, &typeid(TerseFormatter)},
        {OutputFormat::Json, &typeid(JsonFormatter)},
        {OutputFormat::Junit, &typeid(JunitFormatter)},
    };
    for (auto [format, type] : kinds) {
        opts.output_format = format;
        std::unique_ptr<OutputFormatter> f = get_formatter(opts, 0);
        const OutputFormatter& ref = *f;
        EXPECT_EQ(typeid(ref), *type);
    }

    // Serial pretty output names the test when it starts; parallel does not.
    opts.output_format = OutputFormat::Pretty;
    opts.color = ColorConfig::Never;
    StdoutToFile cap;
    opts.test_threads = 1;
    get_formatter(opts, 0)->write_test_start(desc_named("serial"));
    opts.test_threads = 2;
    get_formatter(opts, 0)->write_test_start(desc_named("parallel"));
    EXPECT_EQ(cap.text(), "test serial ... ");
}

namespace {

// A test with a static body; `ignore` marks it ignored.
TestDescAndFn make_test(std::string_view name, StaticTestFn f, bool ignore = false) {
    TestDescAndFn t;
    t.desc = desc_named(name);
    t.desc.ignore = ignore;
    t.body = TestFn::make_static_test(f);
    return t;
}

// A benchmark whose body returns ok at once.
TestDescAndFn make_bench(std::string_view name) {
    TestDescAndFn t;
    t.desc = desc_named(name);
    t.body = TestFn::make_static_bench([](Bencher&) { return ok(); });
    return t;
}

}  // namespace

// Only benchmark names count as padded, and the largest padded length wins. Among equal lengths
// the last test decides.
TEST(NameWidth, LargestPaddedLengthLastAmongEquals) {
    auto list_of = [](std::vector<TestDescAndFn> v) {
        TestList l;
        l.tests = std::move(v);
        return l;
    };
    auto t = [](std::string_view n) { return make_test(n, [] { return ok(); }); };
    EXPECT_EQ(name_width(TestList{}), 0u);
    // Only benchmark bodies are right-padded: the long test name does not count.
    EXPECT_EQ(name_width(list_of({make_bench("ab"), t("a_much_longer_name")})), 2u);
    // Three benchmarks: the longest name, "abc", gives 3.
    EXPECT_EQ(name_width(list_of({make_bench("abc"), make_bench("xy"), make_bench("b")})), 3u);
    // Nothing padded: every padded length is 0 and the last test decides.
    EXPECT_EQ(name_width(list_of({t("abcdef"), t("abc")})), 3u);
}

// ---- needs filter_tests -----------------------------------------------------

TEST(ListTestsConsole, PrettyListingWithLogFile) {
    // mkstemp creates the file; it is closed so the driver can open it by path.
    std::string path_template = (std::filesystem::temp_directory_path() / "zevatest_list_XXXXXX").string();
    const int fd = ::mkstemp(path_template.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    TestOpts opts;
    opts.list = true;
    opts.logfile = path_template;
    opts.output_format = OutputFormat::Junit;  // listed as pretty
    TestList list;
    list.unsorted = false;
    list.tests.push_back(make_bench("a::bench"));
    list.tests.push_back(make_test("a::test", [] { return ok(); }));
    StdoutToFile cap;
    list_tests_console(opts, std::move(list));
    // The pretty listing prints "name: kind", a blank line and the totals. The log gets "kind
    // name" lines only.
    EXPECT_EQ(cap.text(), "a::bench: benchmark\na::test: test\n\n1 test, 1 benchmark\n");
    std::ifstream in(path_template);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "benchmark a::bench\ntest a::test\n");
    ::unlink(path_template.c_str());
}

// Terse prints the entries without totals. JSON prints discovery events, with `ignore` true for
// the ignored test. When a filter leaves nothing, pretty prints only the totals, with no blank
// line before them.
TEST(ListTestsConsole, JsonAndTerseListings) {
    TestOpts opts;
    opts.list = true;
    auto one_ignored = [] {
        TestList list;
        list.unsorted = false;
        list.tests.push_back(make_test("x", [] { return ok(); }, true));
        return list;
    };
    {
        opts.output_format = OutputFormat::Terse;
        StdoutToFile cap;
        list_tests_console(opts, one_ignored());
        EXPECT_EQ(cap.text(), "x: test\n");
    }
    {
        opts.output_format = OutputFormat::Json;
        StdoutToFile cap;
        list_tests_console(opts, one_ignored());
        EXPECT_EQ(cap.text(),
                  "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
                  "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"x\", \"ignore\": true, "
                  "\"ignore_message\": \"\", \"source_path\": \"\", \"start_line\": 0, \"start_col\": 0, "
                  "\"end_line\": 0, \"end_col\": 0 }\n"
                  "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 1, \"benchmarks\": 0, \"total\": 1, "
                  "\"ignored\": 1 }\n");
    }
    {
        opts.output_format = OutputFormat::Pretty;
        opts.filters = {"matches nothing"};
        StdoutToFile cap;
        list_tests_console(opts, one_ignored());
        EXPECT_EQ(cap.text(), "0 tests, 0 benchmarks\n");
    }
}

// ---- needs run_tests --------------------------------------------------------

TEST(RunTestsConsole, SerialRunWithAFailure) {
    // One thread keeps the output order fixed. The test line carries " - should panic", and the
    // failures section shows the note for a panic that never came. The finish time is replaced
    // before the comparison.
    TestOpts opts;
    opts.test_threads = 1;
    opts.color = ColorConfig::Never;
    TestList list;
    list.unsorted = false;
    // Expects a panic that never comes: failed with a message, which the
    // failures section shows as a note.
    list.tests.push_back(make_test("a::fails", [] { return ok(); }));
    list.tests.back().desc.should_panic = ShouldPanic::containing("boom");
    list.tests.push_back(make_test("a::passes", [] { return ok(); }));
    StdoutToFile cap;
    const bool ok_run = run_tests_console(opts, std::move(list));
    const std::string out = std::regex_replace(cap.text(), std::regex("finished in [0-9]+\\.[0-9]{2}s"),
                                               "finished in T");
    EXPECT_FALSE(ok_run);
    EXPECT_EQ(out,
              "\nrunning 2 tests\n"
              "test a::fails - should panic ... FAILED\n"
              "test a::passes ... ok\n"
              "\nfailures:\n"
              "\n---- a::fails stdout ----\nnote: test did not panic as expected\n"
              "\nfailures:\n"
              "    a::fails\n"
              "\ntest result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in T\n\n");
}

// With no tests, JSON output is a start event with count 0 and an "ok" summary, and the run counts
// as a success.
TEST(RunTestsConsole, EmptyListSucceeds) {
    TestOpts opts;
    opts.output_format = OutputFormat::Json;
    StdoutToFile cap;
    EXPECT_TRUE(run_tests_console(opts, TestList{}));
    const std::string out =
        std::regex_replace(cap.text(), std::regex("\"exec_time\": [0-9.]+ \\}"), "\"exec_time\": T }");
    EXPECT_EQ(out,
              "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 0 }\n"
              "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 0, \"failed\": 0, \"ignored\": 0, "
              "\"measured\": 0, \"filtered_out\": 0, \"exec_time\": T }\n");
}
