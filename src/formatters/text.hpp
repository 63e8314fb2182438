// Text shared by the formatters: the two writing routines of the
// human-readable formats, the lines pretty and terse print alike, and the
// number format of the machine-readable ones.
#pragma once

#include "base/number_text.hpp"  // fmt_f64, the number format of the machine-readable formats
#include "state/state.hpp"
#include "formatters/formatter.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zevatest {

// Basic terminal colour numbers used by the human-readable formatters.
namespace color {
inline constexpr std::uint32_t RED = 1;
inline constexpr std::uint32_t GREEN = 2;
inline constexpr std::uint32_t YELLOW = 3;
inline constexpr std::uint32_t CYAN = 6;
}  // namespace color

// The two writing routines of the human-readable formatters. Both flush the
// sink after every piece, so a test's name is visible while it runs.
//
// write_plain: writes the text as it is.
void write_plain(OutputLocation& out, std::string_view text);
// write_pretty: writes a word; on a terminal sink and with `colored` on, the
// word is wrapped in the terminal's fg(color) and reset sequences (their
// boolean results are ignored, their errors are not).
void write_pretty(OutputLocation& out, bool colored, std::string_view word, std::uint32_t color);

// ---- lines the human-readable formatters share ----------------------------

// "<name>: <test type>\n", one line of a listing.
void write_discovered_line(OutputLocation& out, const TestDesc& desc, std::string_view test_type);
// "test <padded name> ... " or "test <padded name> - <mode> ... ".
void write_test_name(OutputLocation& out, const TestDesc& desc, std::size_t name_width);
// "\nrunning N test(s)[ (shuffle seed: S)]\n".
std::string run_start_line(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed);
// "test <name> has been running for over 60 seconds\n".
std::string timeout_line(const TestDesc& desc);
// "bench: <samples>" ("bench" coloured), a benchmark's result without the
// line end.
void write_bench_result(OutputLocation& out, bool colored, const BenchMeasurement& measurement);
// The lines a benchmark adds after its result line: its counters (with
// --show-output) and its comparison with a baseline.
void write_bench_lines(OutputLocation& out, bool show_output, const BenchMeasurement& measurement);
// One section: heading, captured outputs, heading again, sorted names.
void write_results(OutputLocation& out, const std::vector<std::pair<TestDesc, std::string>>& results,
                   std::string_view heading);
// "\ntest result: ok|FAILED. <counts>[; finished in T]\n\n".
void write_summary_line(OutputLocation& out, bool colored, const ConsoleTestState& state);

}  // namespace zevatest
