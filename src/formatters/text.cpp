/*
 * Shared output routines for the human-readable formatters. Every write goes through write_plain
 * or write_pretty, each of which flushes after its piece. Some builders write their line directly;
 * run_start_line and timeout_line instead return the string for the caller to write. write_results
 * and write_summary_line produce the end-of-run sections from ConsoleTestState.
 */
#include "formatters/text.hpp"

#include "base/utf8.hpp"
#include "model/bench_text.hpp"

#include <algorithm>

namespace zevatest {

void write_plain(OutputLocation& out, std::string_view text) {
    out.write_all(text);
    out.flush();
}

void write_pretty(OutputLocation& out, bool colored, std::string_view word, std::uint32_t color) {
    // Colour is used only when the sink is a terminal. Otherwise the word is written plain and the
    // colour is ignored.
    if (Terminal* t = out.term()) {
        if (colored) (void)t->fg(color);
        t->write_all(word);
        if (colored) (void)t->reset();
        t->flush();
    } else {
        out.write_all(word);
        out.flush();
    }
}

void write_discovered_line(OutputLocation& out, const TestDesc& desc, std::string_view test_type) {
    std::string text(desc.name.as_slice());
    text += ": ";
    text += test_type;
    text += "\n";
    write_plain(out, text);
}

void write_test_name(OutputLocation& out, const TestDesc& desc, std::size_t name_width) {
    std::string text = "test ";
    // Padded to name_width according to the name's own padding kind.
    text += desc.padded_name(name_width, desc.name.padding());
    if (std::optional<std::string_view> mode = desc.test_mode()) {
        text += " - ";
        text += *mode;
    }
    text += " ... ";
    write_plain(out, text);
}

std::string run_start_line(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
    std::string text = "\nrunning ";
    text += std::to_string(test_count);
    // Singular only for exactly one: "running 1 test", "running 3 tests".
    text += test_count == 1 ? " test" : " tests";
    if (shuffle_seed) {
        text += " (shuffle seed: ";
        text += std::to_string(*shuffle_seed);
        text += ")";
    }
    text += "\n";
    return text;
}

std::string timeout_line(const TestDesc& desc) {
    std::string text = "test ";
    text += desc.name.as_slice();
    text += " has been running for over ";
    // The number comes from TEST_WARN_TIMEOUT_S.
    text += std::to_string(TEST_WARN_TIMEOUT_S.count());
    text += " seconds\n";
    return text;
}

void write_results(OutputLocation& out, const std::vector<std::pair<TestDesc, std::string>>& results,
                   std::string_view heading) {
    std::string heading_line = "\n";
    heading_line += heading;
    heading_line += ":\n";
    write_plain(out, heading_line);

    // Names are gathered in a first pass because they are listed after all outputs. The same pass
    // decides whether any output exists, which controls the blank line.
    std::vector<std::string_view> names;
    names.reserve(results.size());
    bool any_output = false;
    for (const auto& [desc, output] : results) {
        names.push_back(desc.name.as_slice());
        any_output = any_output || !output.empty();
    }
    // Each output is written as it is, not gathered first: a test's output
    // may be most of the process's memory, and is not copied again.
    if (any_output) write_plain(out, "\n");
    for (const auto& [desc, output] : results) {
        if (output.empty()) continue;
        std::string header = "---- ";
        header += desc.name.as_slice();
        header += " stdout ----\n";
        write_plain(out, header);
        // Valid UTF-8 is written unchanged. Anything else is written as a lossy UTF-8 copy.
        if (utf8::valid(output))
            write_plain(out, output);
        else
            write_plain(out, utf8::lossy(output));
        write_plain(out, "\n");
    }

    write_plain(out, heading_line);
    // Sorted by byte order, so the listing does not depend on the order in which tests finished.
    std::stable_sort(names.begin(), names.end());
    for (std::string_view name : names) {
        std::string line = "    ";
        line += name;
        line += "\n";
        write_plain(out, line);
    }
}

void write_bench_result(OutputLocation& out, bool colored, const BenchMeasurement& measurement) {
    write_pretty(out, colored, "bench", color::CYAN);
    std::string samples = ": ";
    samples += fmt_bench_samples(measurement);
    write_plain(out, samples);
}

void write_bench_lines(OutputLocation& out, bool show_output, const BenchMeasurement& measurement) {
    if (show_output) write_plain(out, measurement.details);
    write_plain(out, measurement.note);
}

void write_summary_line(OutputLocation& out, bool colored, const ConsoleTestState& state) {
    write_plain(out, "\ntest result: ");
    if (state.ok()) {
        write_pretty(out, colored, "ok", color::GREEN);
    } else {
        write_pretty(out, colored, "FAILED", color::RED);
    }
    std::string counts = ". ";
    // Counts in a fixed order, for example ". 2 passed; 1 failed; 0 ignored; 0 measured; 3
    // filtered out".
    for (const auto& [n, label] : {std::pair<std::size_t, std::string_view>{state.passed, " passed; "},
                                   {state.failed, " failed; "},
                                   {state.ignored, " ignored; "},
                                   {state.measured, " measured; "},
                                   {state.filtered_out, " filtered out"}}) {
        counts += std::to_string(n);
        counts += label;
    }
    write_plain(out, counts);
    // The run time is appended only when it was measured.
    if (state.exec_time) {
        std::string finished = "; finished in ";
        finished += state.exec_time->to_string();
        write_plain(out, finished);
    }
    write_plain(out, "\n\n");
}

}  // namespace zevatest
