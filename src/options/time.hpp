// Test time limits, read from the environment.
#pragma once

#include "model/exec_time.hpp"

#include <chrono>
#include <cstdint>
#include <optional>

namespace zevatest {

// Reads `var` ("WARN_MS,CRITICAL_MS"). Unset: nothing. Malformed: fatal
// error (panic report, status 101).
std::optional<TimeThreshold> time_threshold_from_env(const char* var);

// The limits of ZEVA_TEST_TIME_UNIT, ZEVA_TEST_TIME_INTEGRATION and
// ZEVA_TEST_TIME_DOCTEST, each with its default when unset.
TestTimeOptions time_options_from_env(bool ensure_time);

// Time after which the scheduler warns about a running test.
inline constexpr std::chrono::seconds TEST_WARN_TIMEOUT_S{60};
std::chrono::steady_clock::time_point get_default_test_timeout();

}  // namespace zevatest
