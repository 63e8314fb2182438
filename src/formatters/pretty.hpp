// The default, one-line-per-test formatter, and the pieces of its text that
// the terse formatter prints the same way.
#pragma once

#include "formatters/formatter.hpp"

namespace zevatest {

class PrettyFormatter final : public OutputFormatter {
public:
    PrettyFormatter(OutputLocation out, bool use_color, std::size_t max_name_len, bool is_multithreaded,
                    std::optional<TestTimeOptions> time_options);
    void write_discovery_start() override;
    void write_test_discovered(const TestDesc& desc, std::string_view test_type) override;
    void write_discovery_finish(const ConsoleTestDiscoveryState& state) override;
    void write_run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
    void write_test_start(const TestDesc& desc) override;
    void write_timeout(const TestDesc& desc) override;
    void write_result(const TestDesc& desc, const TestResult& result, const std::optional<TestExecTime>& exec_time,
                      std::string_view stdout_bytes, const ConsoleTestState& state) override;
    bool write_run_finish(const ConsoleTestState& state) override;

private:
    void write_time(const TestDesc& desc, const std::optional<TestExecTime>& exec_time);

    OutputLocation out_;
    bool use_color_;
    std::size_t max_name_len_;
    bool is_multithreaded_;
    std::optional<TestTimeOptions> time_options_;
};

namespace pretty {

// "test <padded name> ... " or "test <padded name> - <mode> ... ".
void write_test_name(OutputLocation& out, const TestDesc& desc, std::size_t name_width);
// "\nrunning N test(s)[ (shuffle seed: S)]\n".
std::string run_start_line(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed);
// "test <name> has been running for over 60 seconds\n".
std::string timeout_line(const TestDesc& desc);
// One section: heading, captured outputs, heading again, sorted names.
void write_results(OutputLocation& out, const std::vector<std::pair<TestDesc, std::string>>& results,
                   std::string_view heading);
// "\ntest result: ok|FAILED. <counts>[; finished in T]\n\n".
void write_summary_line(OutputLocation& out, bool colored, const ConsoleTestState& state);

}  // namespace pretty

}  // namespace zevatest
