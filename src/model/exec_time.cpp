// Durations, their text forms, and the time limits by kind of test.
#include "model/exec_time.hpp"

#include <charconv>

namespace zevatest {

namespace {
// Tests of unknown kind get generous limits that no variable changes.
constexpr TimeThreshold kUnclassifiedLimits{std::chrono::seconds(60), std::chrono::seconds(120)};
}  // namespace

double duration_secs_f64(Duration d) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
    const Duration nanos = d - secs;
    return static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9;
}

namespace {
// Seconds with `decimals` decimals and an "s", the exact value of the
// double rounded to nearest. to_chars, not printf: the decimal point stays a
// point whatever C locale a test has set.
std::string format_secs(Duration d, int decimals) {
    // A Duration spans at most about 9.3e9 seconds, far below this size.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf - 1, duration_secs_f64(d), std::chars_format::fixed, decimals);
    *r.ptr = 's';
    return std::string(buf, r.ptr + 1);
}
}  // namespace

std::string TestExecTime::to_string() const { return format_secs(d, 3); }

std::string TestSuiteExecTime::to_string() const { return format_secs(d, 2); }

namespace {
const TimeThreshold& limits_for(const TestTimeOptions& opts, TestType type) {
    switch (type) {
    case TestType::Unit: return opts.unit_limits;
    case TestType::Integration: return opts.integration_limits;
    case TestType::Doc: return opts.doctest_limits;
    case TestType::Unclassified: break;
    }
    return kUnclassifiedLimits;
}
}  // namespace

Duration TestTimeOptions::warn_time(const TestDesc& desc) const { return limits_for(*this, desc.test_type).warn; }

Duration TestTimeOptions::critical_time(const TestDesc& desc) const {
    return limits_for(*this, desc.test_type).critical;
}

bool TestTimeOptions::is_warn(const TestDesc& desc, Duration exec_time) const {
    return exec_time >= warn_time(desc);
}

bool TestTimeOptions::is_critical(const TestDesc& desc, Duration exec_time) const {
    return exec_time >= critical_time(desc);
}

}  // namespace zevatest
