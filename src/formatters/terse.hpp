// The compact formatter: one mark per passing or ignored test, 87 marks to a
// line with a progress count, and a line of its own for every failure.
#pragma once

#include "formatters/human.hpp"

namespace zevatest {

class TerseFormatter final : public HumanFormatter {
public:
    TerseFormatter(OutputLocation out, bool use_color, std::size_t max_name_len, bool is_multithreaded);
    void write_test_start(const TestDesc& desc) override;
    void write_result(const CompletedTest& test, const ConsoleTestState& state) override;
    bool write_run_finish(const ConsoleTestState& state) override;

    // A line of marks is ended by a progress count after
    // QUIET_MODE_MAX_COLUMN - 1 marks.
    static constexpr std::size_t QUIET_MODE_MAX_COLUMN = 88;

private:
    void write_short_result(std::string_view mark, std::uint32_t color);
    void write_progress();
    void write_failed(std::string_view name);

    std::size_t results_written_ = 0;  // marks and failure lines written
    std::size_t column_ = 0;           // marks on the current line
};

}  // namespace zevatest
