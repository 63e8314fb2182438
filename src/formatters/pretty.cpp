#include "formatters/pretty.hpp"

#include "model/bench_text.hpp"

#include <algorithm>

namespace zevatest {

namespace pretty {

void write_test_name(OutputLocation& out, const TestDesc& desc, std::size_t name_width) {
    std::string text = "test ";
    text += desc.padded_name(name_width, desc.name.padding());
    if (std::optional<std::string_view> mode = desc.test_mode()) {
        text += " - ";
        text += *mode;
    }
    text += " ... ";
    write_plain(out, text);
}

std::string run_start_line(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
    std::string text = "\nrunning " + std::to_string(test_count) + (test_count == 1 ? " test" : " tests");
    if (shuffle_seed) text += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
    text += "\n";
    return text;
}

std::string timeout_line(const TestDesc& desc) {
    std::string text = "test ";
    text += desc.name.as_slice();
    text += " has been running for over " + std::to_string(TEST_WARN_TIMEOUT_S.count()) + " seconds\n";
    return text;
}

void write_results(OutputLocation& out, const std::vector<std::pair<TestDesc, std::string>>& results,
                   std::string_view heading) {
    const std::string heading_line = "\n" + std::string(heading) + ":\n";
    write_plain(out, heading_line);

    std::vector<std::string_view> names;
    names.reserve(results.size());
    std::string block;
    for (const auto& [desc, output] : results) {
        names.push_back(desc.name.as_slice());
        if (output.empty()) continue;
        block += "---- ";
        block += desc.name.as_slice();
        block += " stdout ----\n";
        block += utf8_lossy(output);
        block += "\n";
    }
    if (!block.empty()) {
        write_plain(out, "\n");
        write_plain(out, block);
    }

    write_plain(out, heading_line);
    std::stable_sort(names.begin(), names.end());
    for (std::string_view name : names) {
        std::string line = "    ";
        line += name;
        line += "\n";
        write_plain(out, line);
    }
}

void write_summary_line(OutputLocation& out, bool colored, const ConsoleTestState& state) {
    write_plain(out, "\ntest result: ");
    if (state.failed == 0) {
        write_pretty(out, colored, "ok", color::GREEN);
    } else {
        write_pretty(out, colored, "FAILED", color::RED);
    }
    write_plain(out, ". " + std::to_string(state.passed) + " passed; " + std::to_string(state.failed) + " failed; " +
                         std::to_string(state.ignored) + " ignored; " + std::to_string(state.measured) +
                         " measured; " + std::to_string(state.filtered_out) + " filtered out");
    if (state.exec_time) write_plain(out, "; finished in " + state.exec_time->to_string());
    write_plain(out, "\n\n");
}

}  // namespace pretty

namespace {

std::string count_phrase(std::size_t n, std::string_view word) {
    std::string text = std::to_string(n) + " " + std::string(word);
    if (n != 1) text += "s";
    return text;
}

}  // namespace

PrettyFormatter::PrettyFormatter(OutputLocation out, bool use_color, std::size_t max_name_len, bool is_multithreaded,
                                 std::optional<TestTimeOptions> time_options)
    : out_(std::move(out)),
      use_color_(use_color),
      max_name_len_(max_name_len),
      is_multithreaded_(is_multithreaded),
      time_options_(std::move(time_options)) {}

void PrettyFormatter::write_discovery_start() {}

void PrettyFormatter::write_test_discovered(const TestDesc& desc, std::string_view test_type) {
    std::string text(desc.name.as_slice());
    text += ": ";
    text += test_type;
    text += "\n";
    write_plain(out_, text);
}

void PrettyFormatter::write_discovery_finish(const ConsoleTestDiscoveryState& state) {
    if (state.tests != 0 || state.benchmarks != 0) write_plain(out_, "\n");
    write_plain(out_, count_phrase(state.tests, "test") + ", " + count_phrase(state.benchmarks, "benchmark") + "\n");
}

void PrettyFormatter::write_run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
    write_plain(out_, pretty::run_start_line(test_count, shuffle_seed));
}

void PrettyFormatter::write_test_start(const TestDesc& desc) {
    // In parallel mode results arrive out of order, so the name is written
    // together with the result instead.
    if (!is_multithreaded_) pretty::write_test_name(out_, desc, max_name_len_);
}

void PrettyFormatter::write_timeout(const TestDesc& desc) { write_plain(out_, pretty::timeout_line(desc)); }

void PrettyFormatter::write_time(const TestDesc& desc, const std::optional<TestExecTime>& exec_time) {
    if (!time_options_ || !exec_time) return;
    const std::string text = " <" + exec_time->to_string() + ">";
    std::optional<std::uint32_t> c;
    if (use_color_) {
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

void PrettyFormatter::write_result(const TestDesc& desc, const TestResult& result,
                                   const std::optional<TestExecTime>& exec_time, std::string_view,
                                   const ConsoleTestState&) {
    if (is_multithreaded_) pretty::write_test_name(out_, desc, max_name_len_);
    switch (result.kind) {
    case TestResult::Kind::Passed: write_pretty(out_, use_color_, "ok", color::GREEN); break;
    case TestResult::Kind::Failed:
    case TestResult::Kind::FailedWithMessage: write_pretty(out_, use_color_, "FAILED", color::RED); break;
    case TestResult::Kind::Ignored:
        if (desc.ignore_message) {
            write_pretty(out_, use_color_, "ignored, " + std::string(*desc.ignore_message), color::YELLOW);
        } else {
            write_pretty(out_, use_color_, "ignored", color::YELLOW);
        }
        break;
    case TestResult::Kind::TimeLimitExceeded:
        write_pretty(out_, use_color_, "FAILED (time limit exceeded)", color::RED);
        break;
    case TestResult::Kind::Benchmarked:
        write_pretty(out_, use_color_, "bench", color::CYAN);
        write_plain(out_, ": " + fmt_bench_samples(result.bench));
        break;
    }
    write_time(desc, exec_time);
    write_plain(out_, "\n");
}

bool PrettyFormatter::write_run_finish(const ConsoleTestState& state) {
    if (state.options.show_output) pretty::write_results(out_, state.successes, "successes");
    if (state.failed != 0) {
        if (!state.failures.empty()) pretty::write_results(out_, state.failures, "failures");
        if (!state.time_limit_failures.empty())
            pretty::write_results(out_, state.time_limit_failures, "failures (time limit exceeded)");
    }
    pretty::write_summary_line(out_, use_color_, state);
    return state.failed == 0;
}

}  // namespace zevatest
