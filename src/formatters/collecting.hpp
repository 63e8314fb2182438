// The base of report formatters that write nothing while tests run: every
// result is collected, and the whole collection is handed to write_report
// when the run finishes.
#pragma once

#include "formatters/formatter.hpp"

#include <string>
#include <vector>

namespace zevatest {

// One finished test as a report keeps it.
struct CollectedResult {
    TestDesc desc;
    TestResult result;
    Duration exec_time;        // zero when the time was not measured
    std::string stdout_bytes;  // the captured output, as the test wrote it; empty when not written
};

class CollectingFormatter : public OutputFormatter {
public:
    void write_result(const CompletedTest& test, const ConsoleTestState& state) final;
    // Hands the collection to write_report and starts a new one; the results
    // are dropped even when the report fails to write. True when no test
    // failed.
    bool write_run_finish(const ConsoleTestState& state) final;

protected:
    // Writes the report of a finished run; results are in arrival order.
    // Throws IoError.
    virtual void write_report(const std::vector<CollectedResult>& results, const ConsoleTestState& state) = 0;
    // Whether the report writes the captured output of a test with this
    // result; output it will not write is not kept (a suite's passing
    // output can be gigabytes).
    virtual bool writes_output(const TestResult& result, const ConsoleTestState& state) const = 0;

private:
    std::vector<CollectedResult> results_;
};

}  // namespace zevatest
