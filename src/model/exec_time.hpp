// Durations (of one test, of a whole run) with their text forms, and the
// time limits a test is judged by.
#pragma once

#include <zevatest/types.hpp>

#include <chrono>
#include <string>

namespace zevatest {

using Duration = std::chrono::nanoseconds;

// How long a test may run before the harness warns that it "has been
// running for over 60 seconds".
inline constexpr std::chrono::seconds TEST_WARN_TIMEOUT_S{60};

// Seconds as a double: whole seconds plus nanoseconds / 1e9.
double duration_secs_f64(Duration d);

// Seconds with `decimals` decimals and no unit ("1.500"), the exact value of
// duration_secs_f64 rounded to nearest.
std::string seconds_text(Duration d, int decimals);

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

// The warn and critical times of one kind of test.
struct TimeThreshold {
    Duration warn{};
    Duration critical{};

    bool operator==(const TimeThreshold&) const = default;
};

struct TestTimeOptions {
    bool ensure_time = false;
    TimeThreshold unit_limits;
    TimeThreshold integration_limits;
    TimeThreshold doctest_limits;

    Duration warn_time(const TestDesc& desc) const;
    Duration critical_time(const TestDesc& desc) const;
    bool is_warn(const TestDesc& desc, Duration exec_time) const;
    bool is_critical(const TestDesc& desc, Duration exec_time) const;
};

}  // namespace zevatest
