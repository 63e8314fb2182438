// Test time limits and the text forms of durations.
#pragma once

#include <zevatest/types.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zevatest {

using Duration = std::chrono::nanoseconds;

// Seconds as a double: whole seconds plus nanoseconds / 1e9.
double duration_secs_f64(Duration d);

struct TimeThreshold {
    Duration warn{};
    Duration critical{};

    // Reads `var` ("WARN_MS,CRITICAL_MS"). Unset: nothing. Malformed: fatal
    // error (panic report, status 101).
    static std::optional<TimeThreshold> from_env_var(const char* var);
    bool operator==(const TimeThreshold&) const = default;
};

struct TestTimeOptions {
    bool ensure_time = false;
    TimeThreshold unit_limits;
    TimeThreshold integration_limits;
    TimeThreshold doctest_limits;

    static TestTimeOptions new_from_env(bool ensure_time);
    Duration warn_time(const TestDesc& desc) const;
    Duration critical_time(const TestDesc& desc) const;
    bool is_warn(const TestDesc& desc, Duration exec_time) const;
    bool is_critical(const TestDesc& desc, Duration exec_time) const;
};

// The duration of one test, written "{:.3}s".
struct TestExecTime {
    Duration d{};
    std::string to_string() const;
    bool operator==(const TestExecTime&) const = default;
};

// The duration of a whole run, written "{:.2}s".
struct TestSuiteExecTime {
    Duration d{};
    std::string to_string() const;
};

// Time after which the scheduler warns about a running test.
inline constexpr std::chrono::seconds TEST_WARN_TIMEOUT_S{60};
std::chrono::steady_clock::time_point get_default_test_timeout();

}  // namespace zevatest
