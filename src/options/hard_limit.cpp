/*
 * Turns ZEVA_TEST_TIMEOUT and TEST_TIMEOUT into durations, derives from Bazel's limit an earlier
 * stop for the whole run, picks each test's own limit, and formats durations back as seconds.
 * read_var leaves an absent variable unset and turns a parse failure into a FatalError naming the
 * variable.
 */
#include "options/hard_limit.hpp"

#include "base/error.hpp"
#include "options/env.hpp"

#include <algorithm>
#include <cstdint>

namespace zevatest {

std::optional<Duration> test_limit(const TestDesc& desc, const HardLimits& limits) {
    if (desc.hard_timeout_ms) {
        // A test's own zero turns its limit off even when ZEVA_TEST_TIMEOUT is set; any other own
        // value replaces the run-wide one.
        if (*desc.hard_timeout_ms == 0) return std::nullopt;
        return std::chrono::duration_cast<Duration>(std::chrono::milliseconds(*desc.hard_timeout_ms));
    }
    return limits.per_test;
}

namespace {

constexpr const char* kTestVar = "ZEVA_TEST_TIMEOUT";
constexpr const char* kBazelVar = "TEST_TIMEOUT";
// Checked after each digit, so secs is at most a billion before the next multiply and secs * 10 +
// 9 cannot overflow 64 bits.
constexpr std::uint64_t kMaxSeconds = 1'000'000'000;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<Duration> read_var(const char* var) {
    const std::optional<std::string> value = env_var(var);
    if (!value) return std::nullopt;
    const Result<std::optional<Duration>> parsed = parse_limit_seconds(*value);
    if (!parsed.ok())
        throw FatalError(std::string(var) + " is `" + *value + "`, should be a number of seconds (" +
                         parsed.error().message + ")");
    return parsed.value();
}

}  // namespace

Result<std::optional<Duration>> parse_limit_seconds(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty()) return Failure{"no digits"};
    if (point != std::string_view::npos && fraction.empty()) return Failure{"no digits after the point"};
    std::uint64_t secs = 0;
    for (char c : whole) {
        if (!is_ascii_digit(c)) return Failure{"invalid digit found in string"};
        secs = secs * 10 + static_cast<std::uint64_t>(c - '0');
        if (secs > kMaxSeconds) return Failure{"more than a billion seconds"};
    }
    std::uint64_t nanos = 0;
    // Each fraction digit is worth a tenth of the one before, starting at 0.1 s in nanoseconds:
    // "1.25" gives 1 s + 250'000'000 ns; after nine digits scale is 0, so later digits add
    // nothing.
    std::uint64_t scale = 100'000'000;
    bool nonzero = secs != 0;
    for (char c : fraction) {
        if (!is_ascii_digit(c)) return Failure{"invalid digit found in string"};
        nanos += static_cast<std::uint64_t>(c - '0') * scale;
        nonzero = nonzero || c != '0';
        scale /= 10;
    }
    const Duration d = std::chrono::seconds(secs) + std::chrono::nanoseconds(nanos);
    if (d == Duration::zero()) {
        // Zero turns the limit off; a limit the clock cannot tell from zero
        // is a mistake, not a wish for none.
        if (nonzero) return Failure{"below a nanosecond, the finest time the clock measures"};
        return std::optional<Duration>{};
    }
    return std::optional<Duration>{d};
}

Duration run_limit_for_bazel(Duration bazel) {
    using std::chrono::seconds;
    // A tenth, between one and five seconds, but never more than a quarter
    // of a short timeout: a run of a few milliseconds fits in one second.
    const Duration margin = std::min<Duration>(std::clamp<Duration>(bazel / 10, seconds(1), seconds(5)), bazel / 4);
    return bazel - margin;
}

HardLimits hard_limits_from_env() {
    HardLimits limits;
    limits.per_test = read_var(kTestVar);
    limits.bazel = read_var(kBazelVar);
    if (limits.bazel) limits.run = run_limit_for_bazel(*limits.bazel);
    return limits;
}

std::string format_seconds(Duration d) {
    // Truncates to whole milliseconds, pads the remainder to three digits and trims trailing
    // zeros: 2'250 ms prints "2.25", 50 ms prints "0.05".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    std::string out = std::to_string(ms / 1000);
    if (const auto frac = ms % 1000; frac != 0) {
        std::string digits = std::to_string(frac);
        digits.insert(0, 3 - digits.size(), '0');
        while (digits.back() == '0') digits.pop_back();
        out += "." + digits;
    }
    return out;
}

}  // namespace zevatest
