// The default formatter: one line per test, then the captured output of the
// failures and the summary line.
#pragma once

#include "formatters/human.hpp"

namespace zevatest {

class PrettyFormatter final : public HumanFormatter {
public:
    PrettyFormatter(OutputLocation out, bool use_color, std::size_t max_name_len, bool is_multithreaded,
                    std::optional<TestTimeOptions> time_options);
    void write_discovery_finish(const ConsoleTestDiscoveryState& state) override;
    void write_test_start(const TestDesc& desc) override;
    void write_result(const CompletedTest& test, const ConsoleTestState& state) override;
    bool write_run_finish(const ConsoleTestState& state) override;

private:
    void write_time(const TestDesc& desc, const std::optional<TestExecTime>& exec_time);

    std::optional<TestTimeOptions> time_options_;
};

}  // namespace zevatest
