// The run's JUnit report file for CI (ZEVA_TEST_JUNIT_FILE, XML_OUTPUT_FILE):
// an observer of the run's results, written whatever the console format.
// Unlike the console report it lists ignored tests as skipped, gives each
// failure its message (where it was raised, and an exception's type: see
// Failure kinds in report_file.cpp), keeps captured output with its line breaks, times
// every test in seconds, names the suite after the program and orders the
// test cases by class, then name. While the run lasts it holds a lock
// beside the file, and a run that finds another process holding it warns
// that one report will replace the other.
#pragma once

#include "base/io.hpp"
#include "base/sidecar_lock.hpp"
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
    // Takes the lock; when another process holds it, prints one warning
    // line naming the file on standard error.
    ReportFile(ReportFileOpts opts, std::optional<TestTimeOptions> time_options);

    // Keeps what the report needs of one completed test or benchmark.
    void record(const CompletedTest& completed);

    // A planned test that never completed: listed as skipped, saying why.
    void record_not_run(const TestDesc& desc, const std::string& reason);

    // Keeps the lines of the errors that failed the run outside its tests:
    // they count as the suite's errors and go into its standard error.
    void record_run_errors(const std::vector<std::string>& lines);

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
        // Failures: "file:line: " and the first line of what failed (the
        // element's message); its kind, and the element: <error> for an
        // exception, a crash or a timeout, else <failure>.
        std::string summary;
        std::string kind;
        bool error = false;
    };

    ReportFileOpts opts_;
    std::optional<TestTimeOptions> time_options_;
    std::time_t started_;
    std::vector<Case> cases_;
    std::vector<std::string> run_errors_;
    SidecarLock lock_;
};

}  // namespace zevatest
