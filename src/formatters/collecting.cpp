/*
 * Collects each finished test into a list and hands the whole list to the subclass's write_report
 * once the run finishes.
 */
#include "formatters/collecting.hpp"

#include <utility>

namespace zevatest {

void CollectingFormatter::write_result(const CompletedTest& test, const ConsoleTestState& state) {
    const TestDesc& desc = test.desc;
    const TestResult& result = test.result;
    const std::optional<TestExecTime>& exec_time = test.exec_time;
    std::string_view stdout_bytes = test.captured_output;
    // Output the subclass will not write is dropped here, before it is copied into the collection.
    if (!writes_output(result, state)) stdout_bytes = {};
    results_.push_back(
        CollectedResult{desc, result, exec_time ? exec_time->d : Duration::zero(), std::string(stdout_bytes)});
}

bool CollectingFormatter::write_run_finish(const ConsoleTestState& state) {
    // The collection is moved out before the report is written, so results_ is already empty if
    // write_report throws.
    const std::vector<CollectedResult> results = std::exchange(results_, {});
    write_report(results, state);
    return state.ok();
}

}  // namespace zevatest
