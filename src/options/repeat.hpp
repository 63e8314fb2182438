// ZEVA_TEST_REPEAT: how many passes a run makes over its selected tests.
#pragma once

#include "base/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace zevatest {

struct Repeat {
    std::uint64_t passes = 1;  // the most passes made
    bool until_fail = false;   // stop after the first pass that fails

    bool operator==(const Repeat&) const = default;
};

// The passes `until-fail` alone allows.
inline constexpr std::uint64_t kUntilFailPasses = 100;

// A ZEVA_TEST_REPEAT value: "N" (N passes, N >= 1), "until-fail" (passes
// until one fails, at most kUntilFailPasses) or "until-fail:N" (at most N).
// Returns what is wrong otherwise.
Result<Repeat> parse_repeat(std::string_view value);

// ZEVA_TEST_REPEAT's passes: one when it is unset or empty. A malformed
// value throws FatalError naming the variable.
Repeat repeat_from_env();

}  // namespace zevatest
