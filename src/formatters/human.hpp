// The base of the human-readable formatters (pretty and terse): where they
// write, how, and the lines they print alike for a listing entry, the start
// of a run and a test that runs long.
#pragma once

#include "formatters/formatter.hpp"

namespace zevatest {

class HumanFormatter : public OutputFormatter {
public:
    void write_test_discovered(const TestDesc& desc, std::string_view test_type) override;
    void write_run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
    void write_timeout(const TestDesc& desc) override;

protected:
    HumanFormatter(OutputLocation out, bool use_color, std::size_t max_name_len, bool is_multithreaded);

    OutputLocation out_;
    bool use_color_;
    std::size_t max_name_len_;
    bool is_multithreaded_;
    std::size_t run_total_ = 0;  // the test count announced at run start
};

}  // namespace zevatest
