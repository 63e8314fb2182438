// The run's JUnit report file for CI (ZEVA_TEST_JUNIT_FILE, XML_OUTPUT_FILE):
// an observer of the run's results, written whatever the console format.
// Unlike the console report it lists ignored tests as skipped, gives each
// failure its message, keeps captured output with its line breaks, times
// every test in seconds, names the suite after the program and orders the
// test cases by name.
#pragma once

#include "base/io.hpp"
#include "model/test_result.hpp"
#include "options/bazel.hpp"
#include "options/time.hpp"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace zevatest {

class ReportFile {
public:
    ReportFile(ReportFileOpts opts, std::optional<TestTimeOptions> time_options);

    // Keeps what the report needs of one completed test or benchmark.
    void record(const CompletedTest& completed);

    // Writes the report of the recorded results, for a run that took
    // `run_time`. Throws IoError.
    void write_xml(Writer& out, Duration run_time) const;

    // Writes the report to the path (write_file_replacing: a regular file
    // is replaced whole, a device or FIFO written in place). On failure
    // prints one error line on standard error and returns false.
    bool write(Duration run_time) const;

private:
    struct Case {
        std::string class_name;
        std::string name;
        TestResult result;
        Duration time{};
        std::string message;  // failures: the full message; ignored: the reason
        std::string output;
    };

    ReportFileOpts opts_;
    std::optional<TestTimeOptions> time_options_;
    std::time_t started_;
    std::vector<Case> cases_;
};

}  // namespace zevatest
