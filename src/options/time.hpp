// Test time limits, read from the environment.
#pragma once

#include "model/exec_time.hpp"

#include <chrono>
#include <cstdint>
#include <optional>

namespace zevatest {

// Reads `var` ("WARN_MS,CRITICAL_MS"). Unset: nothing. Malformed: throws
// FatalError.
std::optional<TimeThreshold> time_threshold_from_env(const char* var);

// The limits of ZEVA_TEST_TIME_UNIT, ZEVA_TEST_TIME_INTEGRATION and
// ZEVA_TEST_TIME_DOCTEST, each with its default when unset.
TestTimeOptions time_options_from_env(bool ensure_time);

}  // namespace zevatest
