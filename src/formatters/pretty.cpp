/*
 * Prints a run as one line per test. write_test_start writes the name first when the run is
 * single-threaded. write_result adds the outcome word, an optional timing and any benchmark lines.
 * write_run_finish prints the captured-output sections and the summary. is_multithreaded_ decides
 * whether the name goes out at start or together with the result, so both calls read the same
 * flag. Timings appear only when time options were given at construction.
 */
#include "formatters/pretty.hpp"

#include "base/variant.hpp"
#include "formatters/text.hpp"

namespace zevatest {

namespace {

// Plural by count: "1 test", "0 tests", "2 benchmarks".
std::string count_phrase(std::size_t n, std::string_view word) {
    std::string text = std::to_string(n);
    text += ' ';
    text += word;
    if (n != 1) text += 's';
    return text;
}

}  // namespace

PrettyFormatter::PrettyFormatter(OutputLocation out, bool use_color, std::size_t max_name_len, bool is_multithreaded,
                                 std::optional<TestTimeOptions> time_options)
    : HumanFormatter(std::move(out), use_color, max_name_len, is_multithreaded),
      time_options_(std::move(time_options)) {}

void PrettyFormatter::write_discovery_finish(const ConsoleTestDiscoveryState& state) {
    // A blank line separates the listing from the totals only when something was listed. An empty
    // listing prints just "0 tests, 0 benchmarks".
    if (state.tests != 0 || state.benchmarks != 0) write_plain(out_, "\n");
    std::string text = count_phrase(state.tests, "test");
    text += ", ";
    text += count_phrase(state.benchmarks, "benchmark");
    text += "\n";
    write_plain(out_, text);
}

void PrettyFormatter::write_test_start(const TestDesc& desc) {
    // In parallel mode results arrive out of order, so the name is written
    // together with the result instead.
    if (!is_multithreaded_) write_test_name(out_, desc, max_name_len_);
}

void PrettyFormatter::write_time(const TestDesc& desc, const std::optional<TestExecTime>& exec_time) {
    // Nothing is written unless both time options and a measured time exist.
    if (!time_options_ || !exec_time) return;
    std::string text = " <";
    text += exec_time->to_string();
    text += ">";
    std::optional<std::uint32_t> c;
    if (use_color_) {
        // Critical is checked before warn, so a time past both limits is red. Without colour, or
        // below both limits, the text goes out plain.
        if (time_options_->is_critical(desc, exec_time->d)) {
            c = color::RED;
        } else if (time_options_->is_warn(desc, exec_time->d)) {
            c = color::YELLOW;
        }
    }
    if (c) {
        write_pretty(out_, use_color_, text, *c);
    } else {
        write_plain(out_, text);
    }
}

void PrettyFormatter::write_result(const CompletedTest& test, const ConsoleTestState& state) {
    const TestDesc& desc = test.desc;
    const TestResult& result = test.result;
    const std::optional<TestExecTime>& exec_time = test.exec_time;
    if (is_multithreaded_) write_test_name(out_, desc, max_name_len_);
    const auto word = [&](std::string_view text, std::uint32_t c) { write_pretty(out_, use_color_, text, c); };
    std::visit(Overloaded{
                   [&](const result::Passed&) { word("ok", color::GREEN); },
                   [&](const result::Failed&) { word("FAILED", color::RED); },
                   [&](const result::FailedWithMessage&) { word("FAILED", color::RED); },
                   [&](const result::Ignored&) {
                       if (desc.ignore_message) {
                           // The ignore message follows the word, as in "ignored, slow".
                           word("ignored, " + std::string(*desc.ignore_message), color::YELLOW);
                       } else {
                           word("ignored", color::YELLOW);
                       }
                   },
                   [&](const result::TimeLimitExceeded&) { word("FAILED (time limit exceeded)", color::RED); },
                   [&](const result::Benchmarked& r) { write_bench_result(out_, use_color_, r.measurement); },
               },
               result);
    // The timing follows the outcome word on the same line, before the line end.
    write_time(desc, exec_time);
    write_plain(out_, "\n");
    // A benchmark's counters (under --show-output) and its comparison with a
    // baseline, each on a line of its own.
    if (const auto* bench = std::get_if<result::Benchmarked>(&result))
        write_bench_lines(out_, state.options.show_output, bench->measurement);
}

// Output of passing tests is listed only under --show-output. Failure sections are written only
// when some test failed, with time-limit failures in a section of their own. The return value is
// the run's overall success.
bool PrettyFormatter::write_run_finish(const ConsoleTestState& state) {
    if (state.options.show_output) write_results(out_, state.successes, "successes");
    if (state.failed != 0) {
        if (!state.failures.empty()) write_results(out_, state.failures, "failures");
        if (!state.time_limit_failures.empty())
            write_results(out_, state.time_limit_failures, "failures (time limit exceeded)");
    }
    write_summary_line(out_, use_color_, state);
    return state.ok();
}

}  // namespace zevatest
