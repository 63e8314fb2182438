// The run configuration, produced by parse_opts and read-only afterwards.
#pragma once

#include "options/bazel.hpp"
#include "options/hard_limit.hpp"
#include "options/name_patterns.hpp"
#include "options/repeat.hpp"
#include "options/time.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zevatest {

enum class RunIgnored : std::uint8_t { IncludeIgnored, ExcludeIgnored, OnlyIgnored };
enum class ColorConfig : std::uint8_t { Auto, Always, Never };
enum class OutputFormat : std::uint8_t { Pretty, Terse, Json, Junit };

struct Options {
    bool show_output = false;
};

struct TestOpts {
    bool list = false;
    std::vector<std::string> filters;
    bool filter_exact = false;
    bool force_run_in_process = false;  // no effect: every test runs in this process already
    bool exclude_should_panic = false;
    RunIgnored run_ignored = RunIgnored::ExcludeIgnored;
    bool tests_enabled = true;
    bool run_benchmarks = false;
    std::optional<std::string> logfile;
    // The log file is added to rather than replaced (a run's later passes).
    bool logfile_append = false;
    bool nocapture = false;
    ColorConfig color = ColorConfig::Auto;
    OutputFormat output_format = OutputFormat::Pretty;
    bool shuffle_enabled = false;
    std::optional<std::uint64_t> shuffle_seed;
    // --test-threads; the entry fills it in from get_concurrency() before a
    // run, so the console driver and the scheduler read one settled count
    // (unset counts as 1).
    std::optional<std::size_t> test_threads;
    std::vector<std::string> skip;
    std::optional<TestTimeOptions> time_options;
    Options options;
    bool fail_fast = false;
    // Set from the environment only (Bazel's test protocol, CI): the shard
    // to run, one more substring filter every selected name must match,
    // and the JUnit report file.
    std::optional<Sharding> shard;
    std::optional<std::string> test_only;
    std::optional<ReportFileOpts> report_file;
    // ZEVA_TEST_FILTER's glob patterns, a further filter every selected
    // name must pass; nothing when the variable is unset or empty.
    std::optional<NamePatterns> name_patterns;
    // Hard time limits (ZEVA_TEST_TIMEOUT, Bazel's TEST_TIMEOUT); off when
    // unset. Only the monitor enforces them in full.
    HardLimits hard_limits;
    // ZEVA_TEST_MONITOR: false when it is 0 (the tests run in this process).
    bool monitor = true;
    // ZEVA_TEST_BACKTRACE: false when it is 0 (a crash or a stopped test's
    // output carries no backtrace).
    bool backtraces = true;
    // ZEVA_TEST_REPEAT: the passes over the selected tests (the entry runs
    // them); one when unset.
    Repeat repeat;

    // Whether colours are written: Always, never Never, and for Auto only
    // when capturing and descriptor 1 is a terminal.
    bool use_color() const;
    // Whether anything the run writes shows what a passing test printed:
    // --show-output (in every format), or the report file (it holds every
    // test's output).
    bool shows_passing_output() const { return options.show_output || report_file.has_value(); }
};

}  // namespace zevatest
