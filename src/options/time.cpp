// Test time limits from the environment.
#include "options/time.hpp"

#include "base/error.hpp"
#include "options/env.hpp"
#include "options/parse_int.hpp"

#include <limits>

namespace zevatest {
namespace {

// Each variable holds "WARN_MS,CRITICAL_MS". The defaults below apply separately to each variable
// that is unset.
constexpr const char* kUnitVar = "ZEVA_TEST_TIME_UNIT";
constexpr const char* kIntegrationVar = "ZEVA_TEST_TIME_INTEGRATION";
constexpr const char* kDoctestVar = "ZEVA_TEST_TIME_DOCTEST";

using std::chrono::milliseconds;
using std::chrono::seconds;

// The defaults are {warn, critical}: 50/100 ms for unit tests, and 500/1000 ms for integration
// tests and doctests.
constexpr TimeThreshold kUnitDefault{milliseconds(50), milliseconds(100)};
constexpr TimeThreshold kIntegrationDefault{milliseconds(500), milliseconds(1000)};
constexpr TimeThreshold kDoctestDefault{milliseconds(500), milliseconds(1000)};

// Milliseconds as a Duration. Values past what the nanosecond count can hold
// (about 292 years) saturate instead of overflowing.
Duration from_millis(std::uint64_t ms) {
    // Converting milliseconds to Duration multiplies by 1,000,000. Any count above this quotient
    // would overflow Duration::rep, so it returns Duration::max() instead.
    constexpr auto kMaxMs = static_cast<std::uint64_t>(std::numeric_limits<Duration::rep>::max() / 1'000'000);
    if (ms > kMaxMs) return Duration::max();
    return milliseconds(static_cast<milliseconds::rep>(ms));
}

}  // namespace

std::optional<TimeThreshold> time_threshold_from_env(const char* var) {
    const std::optional<std::string> value = env_var(var);
    if (!value) return std::nullopt;

    // Only the first comma splits the value. In "100,200,300" the warn part is "100" and the
    // critical part handed to parse_part is "200,300".
    const std::size_t comma = value->find(',');
    if (comma == std::string::npos)
        throw FatalError("Duration variable " + std::string(var) +
                         " expected to have 2 numbers separated by comma, but got " + *value);

    auto parse_part = [&](std::string_view part) -> std::uint64_t {
        const Result<std::uint64_t> parsed = parse_u64(part);
        if (!parsed.ok())
            throw FatalError("Duration value in variable " + std::string(var) + " is expected to be a number, but got " +
                             std::string(part));
        return parsed.value();
    };
    const std::string_view text = *value;
    const std::uint64_t warn_ms = parse_part(text.substr(0, comma));
    const std::uint64_t critical_ms = parse_part(text.substr(comma + 1));
    // Equal limits are accepted: "500,500" passes, while "600,500" throws.
    if (warn_ms > critical_ms) throw FatalError("Test execution warn time should be less or equal to the critical time");

    return TimeThreshold{from_millis(warn_ms), from_millis(critical_ms)};
}

TestTimeOptions time_options_from_env(bool ensure_time) {
    TestTimeOptions opts;
    opts.ensure_time = ensure_time;
    // Read in this order so that the first malformed variable is reported.
    opts.unit_limits = time_threshold_from_env(kUnitVar).value_or(kUnitDefault);
    opts.integration_limits = time_threshold_from_env(kIntegrationVar).value_or(kIntegrationDefault);
    opts.doctest_limits = time_threshold_from_env(kDoctestVar).value_or(kDoctestDefault);
    return opts;
}

}  // namespace zevatest
