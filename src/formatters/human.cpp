/*
 * Holds the sink and display settings shared by the pretty and terse formatters, and writes their
 * listing entry, run-start and timeout lines through the shared text helpers, each write flushed
 * at once.
 */
#include "formatters/human.hpp"

#include "formatters/text.hpp"

#include <utility>

namespace zevatest {

HumanFormatter::HumanFormatter(OutputLocation out, bool use_color, std::size_t max_name_len, bool is_multithreaded)
    : out_(std::move(out)), use_color_(use_color), max_name_len_(max_name_len), is_multithreaded_(is_multithreaded) {}

void HumanFormatter::write_test_discovered(const TestDesc& desc, std::string_view test_type) {
    write_discovered_line(out_, desc, test_type);
}

void HumanFormatter::write_run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
    // The count is stored before the line is written, so it is set even when the write throws.
    run_total_ = test_count;
    write_plain(out_, run_start_line(test_count, shuffle_seed));
}

void HumanFormatter::write_timeout(const TestDesc& desc) { write_plain(out_, timeout_line(desc)); }

}  // namespace zevatest
