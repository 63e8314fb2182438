// The console driver's state: the counts and records of a run or a
// listing, and the log file (--logfile) they write to. Formatters read them.
#pragma once

#include "base/io.hpp"
#include "model/test_result.hpp"
#include "options/options.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zevatest {

struct ConsoleTestState {
    std::unique_ptr<Writer> log_file;
    std::size_t total = 0;
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t filtered_out = 0;
    std::size_t measured = 0;
    std::optional<TestSuiteExecTime> exec_time;
    std::vector<std::pair<TestDesc, std::string>> failures;
    // Passing tests, kept only where they are printed at the end: the
    // pretty and terse formats with --show-output.
    std::vector<std::pair<TestDesc, std::string>> successes;
    bool keep_successes = false;
    std::vector<std::pair<TestDesc, std::string>> ignored_tests;
    std::vector<std::pair<TestDesc, std::string>> time_limit_failures;
    Options options;

    explicit ConsoleTestState(const TestOpts& opts);  // throws IoError (log file)
    void write_log(std::string_view text);
    void write_log_result(const TestDesc& desc, const TestResult& result, const std::optional<TestExecTime>& t);
    std::size_t current_test_count() const { return passed + failed + ignored + measured; }

    // Errors of the run beyond its tests' results (the monitor's: a test
    // process that died outside a test or after its tests): each fails the
    // run in every format.
    std::size_t run_errors = 0;
    // The run's verdict, as every format states it.
    bool ok() const { return failed == 0 && run_errors == 0; }
};

struct ConsoleTestDiscoveryState {
    std::unique_ptr<Writer> log_file;
    std::size_t tests = 0;
    std::size_t benchmarks = 0;
    std::size_t ignored = 0;

    explicit ConsoleTestDiscoveryState(const TestOpts& opts);  // throws IoError (log file)

    // Writes the text that `produce` returns to the log file; without a log
    // file the text is not produced at all.
    template <class F>
    void write_log(F&& produce) {
        if (log_file) log_file->write_all(produce());
    }
};

}  // namespace zevatest
