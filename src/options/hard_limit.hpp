// Hard time limits: a test that runs past one is stopped and fails. Off
// unless asked for: ZEVA_TEST_TIMEOUT=<seconds> for every test (a
// per-test option wins over it), and under Bazel TEST_TIMEOUT, the time
// after which Bazel kills the whole binary.
#pragma once

#include "base/result.hpp"
#include "model/exec_time.hpp"

#include <zevatest/types.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace zevatest {

// Decimal seconds ("2", "0.5", "1.25"): digits, optionally a point and more
// digits; at most a billion seconds, fractions below a nanosecond dropped.
// Zero means no limit (nothing). Anything else is the message of what is
// wrong.
Result<std::optional<Duration>> parse_limit_seconds(std::string_view text);

// The time before Bazel's own limit `bazel` at which the run stops its
// running tests, so that the report still names them: a tenth of it,
// between one and five seconds; never below zero.
Duration run_limit_for_bazel(Duration bazel);

struct HardLimits {
    std::optional<Duration> per_test;  // ZEVA_TEST_TIMEOUT
    std::optional<Duration> run;       // from TEST_TIMEOUT, counted from start-up
    std::optional<Duration> bazel;     // TEST_TIMEOUT itself, for messages
};

// The hard limit of test `desc` under `limits`: its own when it has one
// (zero: none), else the run's per-test one.
std::optional<Duration> test_limit(const TestDesc& desc, const HardLimits& limits);

// Reads ZEVA_TEST_TIMEOUT and TEST_TIMEOUT. A malformed value throws
// FatalError naming its variable.
HardLimits hard_limits_from_env();

// "1", "0.5", "2.25": seconds with the digits the value needs.
std::string format_seconds(Duration d);

}  // namespace zevatest
