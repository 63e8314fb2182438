// The console run driver and the listing driver.
#include "console/console.hpp"

#include "base/variant.hpp"
#include "console/report_file.hpp"
#include "benchmark/export.hpp"
#include "options/bench_env.hpp"
#include "formatters/json.hpp"
#include "formatters/junit.hpp"
#include "formatters/pretty.hpp"
#include "formatters/terse.hpp"
#include "run/scheduler.hpp"
#include "monitor/monitor.hpp"
#include "rt/capture.hpp"
#include "rt/process.hpp"

#include <chrono>

namespace zevatest {

namespace {

// Standard output held for a whole listing: the harness's standard-output
// lock is taken when the writer is made and released when it is destroyed,
// so nothing else in the process can write to standard output in between.
// Since nothing can interleave and no test runs while a listing is printed,
// the text is written in blocks of up to 64 KiB rather than piece by piece;
// finish() writes the rest. A write error surfaces at the block that fails.
class ListingStdoutWriter final : public Writer {
public:
    ListingStdoutWriter() : guard_(stdout_lock()) { buf_.reserve(kBlock); }
    // Claims all len bytes at once, though they may wait for a later block or finish(); a single
    // write that takes the buffer past kBlock goes out whole, so a block can exceed 64 KiB.
    std::size_t write(const char* data, std::size_t len) override {
        buf_.append(data, len);
        if (buf_.size() >= kBlock) finish();
        return len;
    }
    // Does nothing: text leaves only when a block fills or at finish(), so a formatter flushing
    // after each line causes no system write per line.
    void flush() override {}
    void finish() {
        // Emptied also when the write fails.
        try {
            FdWriter(1).write_all(buf_);
        } catch (...) {
            buf_.clear();
            throw;
        }
        buf_.clear();
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    // Destroyed after buf_. Nothing writes on destruction, so text still buffered is dropped
    // unless finish() ran; list_tests_console calls it last.
    LockGuard guard_;
    std::string buf_;
};

}  // namespace

// Unpadded names count as 0 yet can still win through >=, and the winner's full name length is
// returned. With only unpadded "bb" then "ccc" the result is 3; with "a" right-padded and "bbbb"
// unpadded, in either order, it is 1.
std::size_t name_width(const TestList& tests) {
    const TestDescAndFn* widest = nullptr;
    std::size_t widest_len = 0;
    for (const TestDescAndFn& t : tests.tests) {
        const std::size_t len = t.body.padding() == NamePadding::PadRight ? t.desc.name.as_slice().size() : 0;
        if (widest == nullptr || len >= widest_len) {
            widest = &t;
            widest_len = len;
        }
    }
    return widest ? widest->desc.name.as_slice().size() : 0;
}

std::unique_ptr<OutputFormatter> make_formatter(OutputFormat format, OutputLocation out,
                                                const FormatterSettings& settings) {
    // Junit leaves the switch for the return below, which also takes any value outside the
    // enumerators; only Pretty gets the time options, and Json and Junit ignore the settings.
    switch (format) {
    case OutputFormat::Pretty:
        return std::make_unique<PrettyFormatter>(std::move(out), settings.use_color, settings.max_name_len,
                                                 settings.is_multithreaded, settings.time_options);
    case OutputFormat::Terse:
        return std::make_unique<TerseFormatter>(std::move(out), settings.use_color, settings.max_name_len,
                                                settings.is_multithreaded);
    case OutputFormat::Json: return std::make_unique<JsonFormatter>(std::move(out));
    case OutputFormat::Junit: break;
    }
    return std::make_unique<JunitFormatter>(std::move(out));
}

std::unique_ptr<OutputFormatter> get_formatter(const TestOpts& opts, std::size_t max_name_len) {
    std::unique_ptr<Terminal> term = stdout_terminal();
    OutputLocation out = term ? OutputLocation::terminal(std::move(term))
                              : OutputLocation::raw(std::make_unique<StdoutWriter>());
    FormatterSettings settings;
    settings.use_color = opts.use_color();
    settings.max_name_len = max_name_len;
    // An unset thread count counts as one, so only an explicit count of two or more marks the run
    // as multithreaded.
    settings.is_multithreaded = opts.test_threads.value_or(1) >= 2;
    settings.time_options = opts.time_options;
    return make_formatter(opts.output_format, std::move(out), settings);
}

// Each branch may move desc and the output out of completed because std::visit runs exactly one of
// them; a benchmark is only counted, and a time-limit failure counts as failed but goes to its own
// list.
void handle_test_result(ConsoleTestState& st, CompletedTest completed) {
    TestDesc& desc = completed.desc;
    std::string& output = completed.captured_output;
    const auto fail_into = [&](std::vector<std::pair<TestDesc, std::string>>& list) {
        ++st.failed;
        list.emplace_back(std::move(desc), std::move(output));
    };
    std::visit(Overloaded{
                   [&](const result::Passed&) {
                       ++st.passed;
                       // Keeping every passing test's record where nothing
                       // prints it would make memory grow with the suite.
                       if (st.keep_successes) st.successes.emplace_back(std::move(desc), std::move(output));
                   },
                   [&](const result::Failed&) { fail_into(st.failures); },
                   [&](const result::FailedWithMessage& r) {
                       output += "note: ";
                       output += r.message;
                       fail_into(st.failures);
                   },
                   [&](const result::Ignored&) {
                       ++st.ignored;
                       st.ignored_tests.emplace_back(std::move(desc), std::move(output));
                   },
                   [&](const result::Benchmarked&) { ++st.measured; },
                   [&](const result::TimeLimitExceeded&) { fail_into(st.time_limit_failures); },
               },
               completed.result);
}

// The formatter writes a completed test before handle_test_result counts it and moves its
// description and output away, so write_result sees the state without this test.
void on_test_event(TestEvent event, ConsoleTestState& st, OutputFormatter& out) {
    if (const auto* planned = std::get_if<event::Planned>(&event)) {
        st.total = planned->count;
        out.write_run_start(planned->count, planned->shuffle_seed);
    } else if (const auto* filtered = std::get_if<event::FilteredOut>(&event)) {
        st.filtered_out = filtered->count;
    } else if (const auto* starting = std::get_if<event::Starting>(&event)) {
        out.write_test_start(starting->desc);
    } else if (const auto* timeout = std::get_if<event::Timeout>(&event)) {
        out.write_timeout(timeout->desc);
    } else {
        CompletedTest& c = std::get<CompletedTest>(event);
        st.write_log_result(c.desc, c.result, c.exec_time);
        out.write_result(c, st);
        handle_test_result(st, std::move(c));
    }
}

bool run_tests_console(const TestOpts& opts, TestList tests) {
    const std::size_t max_name_len = name_width(tests);
    std::unique_ptr<OutputFormatter> out = get_formatter(opts, max_name_len);
    ConsoleTestState st(opts);
    std::optional<ReportFile> report;
    if (opts.report_file) report.emplace(*opts.report_file, opts.time_options);
    // ZEVA_BENCH_JSON_FILE: the measured benchmarks' entries, written at the end.
    std::optional<BenchExport> bench_export;
    // The export is made only when the environment names a file and benchmarks are being run, so a
    // plain test run never collects records.
    if (bench_settings().json_file && opts.run_benchmarks) bench_export.emplace();

    const auto start = std::chrono::steady_clock::now();
    // The report and the export look at a completed event before on_test_event, which takes it by
    // move and empties its description and output.
    const monitor::RunEnd end = monitor::run_tests(opts, std::move(tests), [&](TestEvent event) {
        if (report) {
            if (const auto* c = std::get_if<CompletedTest>(&event)) report->record(*c);
        }
        if (bench_export) {
            if (const auto* c = std::get_if<CompletedTest>(&event)) bench_export->add(c->bench_record);
        }
        on_test_event(std::move(event), st, *out);
    });
    st.run_errors = end.errors.size();
    if (report) {
        report->record_run_errors(end.errors);
        // Planned tests that never completed are listed as skipped with the monitor's reason, so
        // the report's test count covers them.
        for (const TestDesc& desc : end.not_run) report->record_not_run(desc, end.not_run_reason);
    }
    st.exec_time = TestSuiteExecTime{std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start)};
    // Written before the console's summary, so a console write error does
    // not cost the report.
    const bool report_written = !report || report->write(st.exec_time->d);
    bool bench_export_written = true;
    if (bench_export) {
        const std::string& path = *bench_settings().json_file;
        // A failed export prints one error line and fails the run's result, but the console
        // summary is still written.
        if (Status written = bench_export->write(path); !written.ok()) {
            write_stderr("error: cannot write ZEVA_BENCH_JSON_FILE " + path + ": " + written.error().message + "\n");
            bench_export_written = false;
        }
    }

    // Unless fail fast stopped the run or the monitor calls it incomplete, the count of handled
    // tests must equal the total from the Planned event.
    ZEVA_INVARIANT(opts.fail_fast || !end.complete || st.current_test_count() == st.total);

    const bool ok = out->write_run_finish(st);
    monitor::finish(end);
    // True only when the summary reports success and each file that was asked for was written.
    return ok && report_written && bench_export_written;
}

void list_tests_console(const TestOpts& opts, TestList tests) {
    // Ownership moves into the sink and then the formatter, so this reference is what lets
    // finish() run at the end while the formatter still owns the writer.
    auto stdout_writer = std::make_unique<ListingStdoutWriter>();
    ListingStdoutWriter& out_writer = *stdout_writer;
    OutputLocation sink = [&] {
        TermInfoResult found = terminfo_from_env();
        if (found.ok())
            return OutputLocation::terminal(
                std::make_unique<TerminfoTerminal>(std::move(stdout_writer), std::move(found).value()));
        return OutputLocation::raw(std::move(stdout_writer));
    }();

    // A JUnit report has no listing of its own: a listing in that format is
    // the pretty one.
    const OutputFormat format = opts.output_format == OutputFormat::Junit ? OutputFormat::Pretty : opts.output_format;
    std::unique_ptr<OutputFormatter> out = make_formatter(format, std::move(sink), FormatterSettings{});

    ConsoleTestDiscoveryState st(opts);
    out->write_discovery_start();
    // Only tests that pass the filters are listed and counted; an ignored one counts both as
    // ignored and as a test or benchmark.
    for (const TestDescAndFn& test : filter_tests(opts, std::move(tests))) {
        const std::string_view kind = test.body.is_bench() ? "benchmark" : "test";
        if (test.body.is_bench()) {
            ++st.benchmarks;
        } else {
            ++st.tests;
        }
        if (test.desc.ignore) ++st.ignored;
        out->write_test_discovered(test.desc, kind);
        st.write_log([&] {
            std::string line(kind);
            line += ' ';
            line += test.desc.name.as_slice();
            line += '\n';
            return line;
        });
    }
    out->write_discovery_finish(st);
    // Must run before out is destroyed, since out owns the writer: the last partial block goes out
    // here, and a write error is thrown from here.
    out_writer.finish();
}

}  // namespace zevatest
