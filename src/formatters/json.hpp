// The JSON event stream: one object per line for every event of a run or a
// listing, built from fixed templates so key order and spacing never vary.
#pragma once

#include "formatters/formatter.hpp"

namespace zevatest {

// Text shown as the contents of a JSON string: '"' and '\\' are escaped,
// \b \t \n \f \r use their short forms, every other byte below 0x20 and 0x7F
// become \u00XX; all other bytes (including UTF-8 sequences) are copied.
struct EscapedString {
    std::string_view text;
    void append_to(std::string& out) const;
    std::string str() const {
        std::string s;
        append_to(s);
        return s;
    }
};

class JsonFormatter final : public OutputFormatter {
public:
    explicit JsonFormatter(OutputLocation out);
    void write_discovery_start() override;
    void write_test_discovered(const TestDesc& desc, std::string_view test_type) override;
    void write_discovery_finish(const ConsoleTestDiscoveryState& state) override;
    void write_run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
    void write_test_start(const TestDesc& desc) override;
    void write_timeout(const TestDesc& desc) override;
    void write_result(const CompletedTest& test, const ConsoleTestState& state) override;
    bool write_run_finish(const ConsoleTestState& state) override;

private:
    // Writes one complete line (it must end with "\n") with a single
    // write_all; no flush.
    void writeln_message(std::string_view line);
    struct StringMember {
        std::string_view key;
        std::string_view value;
    };
    // A test event object: type, name, event, then the optional exec_time,
    // stdout and extra members.
    void write_event(std::string_view name, std::string_view event, const std::optional<TestExecTime>& exec_time,
                     const std::optional<std::string>& stdout_text, std::optional<StringMember> extra);

    OutputLocation out_;
};

}  // namespace zevatest
