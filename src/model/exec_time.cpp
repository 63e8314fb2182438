// Durations, their text forms, and the time limits by kind of test.
#include "model/exec_time.hpp"

#include "base/number_text.hpp"

namespace zevatest {

namespace {
// Tests of unknown kind get generous limits that no variable changes.
constexpr TimeThreshold kUnclassifiedLimits{std::chrono::seconds(60), std::chrono::seconds(120)};
}  // namespace

// Whole seconds and leftover nanoseconds are converted separately, so the sub-second part keeps
// its precision: 1.5 s becomes 1 + 500000000 / 1e9 = 1.5. duration_cast truncates toward zero, so
// for a negative duration both parts share its sign.
double duration_secs_f64(Duration d) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
    const Duration nanos = d - secs;
    return static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9;
}

std::string seconds_text(Duration d, int decimals) { return fixed_text(duration_secs_f64(d), decimals); }

std::string TestExecTime::to_string() const { return seconds_text(d, 3) + 's'; }

std::string TestSuiteExecTime::to_string() const { return seconds_text(d, 2) + 's'; }

namespace {
// Unit, integration and doc tests use the limits set in opts; Unclassified, and any value outside
// the switch, gets the fixed 60 s warn and 120 s critical limits whatever opts holds.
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

// Inclusive: a test that ran exactly the warn time already counts as a warning, and is_critical
// compares the same way.
bool TestTimeOptions::is_warn(const TestDesc& desc, Duration exec_time) const {
    return exec_time >= warn_time(desc);
}

bool TestTimeOptions::is_critical(const TestDesc& desc, Duration exec_time) const {
    return exec_time >= critical_time(desc);
}

}  // namespace zevatest
