/*
 * Compact test output. write_short_result prints a mark per passing or ignored test and tracks
 * marks in column_; write_progress ends a line with "written/total". write_failed closes any
 * partial line before its own failure line. results_written_ counts marks and failure lines alike,
 * so progress totals include failures. Benchmarks print full result lines instead of marks.
 */
#include "formatters/terse.hpp"

#include "formatters/text.hpp"

namespace zevatest {

TerseFormatter::TerseFormatter(OutputLocation out, bool use_color, std::size_t max_name_len, bool is_multithreaded)
    : HumanFormatter(std::move(out), use_color, max_name_len, is_multithreaded) {}

void TerseFormatter::write_short_result(std::string_view mark, std::uint32_t color) {
    write_pretty(out_, use_color_, mark, color);
    ++results_written_;
    ++column_;
    // column_ starts at 0, so after the 87th mark it equals 87, which is 88 - 1, and " 87/N\n"
    // ends the line and resets column_ to 0.
    if (column_ % QUIET_MODE_MAX_COLUMN == QUIET_MODE_MAX_COLUMN - 1) write_progress();
}

void TerseFormatter::write_progress() {
    std::string text = " ";
    text += std::to_string(results_written_);
    text += '/';
    text += std::to_string(run_total_);
    text += '\n';
    write_plain(out_, text);
    column_ = 0;
}

void TerseFormatter::write_failed(std::string_view name) {
    // A failure gets a line of its own: end the current line of marks first.
    if (column_ != 0) write_progress();
    // The failure counts toward the next progress figure even though it prints no mark.
    ++results_written_;
    std::string text(name);
    text += " --- ";
    write_plain(out_, text);
    write_pretty(out_, use_color_, "FAILED", color::RED);
    write_plain(out_, "\n");
}

void TerseFormatter::write_test_start(const TestDesc& desc) {
    // Only a benchmark (the one right-padded kind) announces itself, and only
    // when its result line cannot be interleaved with others.
    if (!is_multithreaded_ && desc.name.padding() == NamePadding::PadRight)
        write_test_name(out_, desc, max_name_len_);
}

void TerseFormatter::write_result(const CompletedTest& test, const ConsoleTestState& state) {
    const TestDesc& desc = test.desc;
    const TestResult& result = test.result;
    if (is_failure(result)) {
        write_failed(desc.name.as_slice());
    } else if (std::holds_alternative<result::Passed>(result)) {
        write_short_result(".", color::GREEN);
    } else if (std::holds_alternative<result::Ignored>(result)) {
        write_short_result("i", color::YELLOW);
    } else if (const auto* bench = std::get_if<result::Benchmarked>(&result)) {
        // In parallel runs write_test_start skipped the name, so it is written here, right before
        // the benchmark's result.
        if (is_multithreaded_) write_test_name(out_, desc, max_name_len_);
        write_bench_result(out_, use_color_, bench->measurement);
        write_plain(out_, "\n");
        write_bench_lines(out_, state.options.show_output, bench->measurement);
    }
}

bool TerseFormatter::write_run_finish(const ConsoleTestState& state) {
    if (state.options.show_output) write_results(out_, state.successes, "successes");
    if (state.failed != 0) write_results(out_, state.failures, "failures");
    write_summary_line(out_, use_color_, state);
    // The ignore message is printed only when the run had exactly one test and that test was
    // ignored.
    if (run_total_ == 1 && state.ignored_tests.size() == 1) {
        const TestDesc& desc = state.ignored_tests.front().first;
        if (desc.ignore_message) {
            std::string text = "test: ";
            text += desc.name.as_slice();
            text += ", ignore_message: ";
            text += *desc.ignore_message;
            text += "\n\n";
            write_plain(out_, text);
        }
    }
    return state.ok();
}

}  // namespace zevatest
