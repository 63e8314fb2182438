// Strict decimal parsing of unsigned integers, shared by the command line and
// the environment variables that hold numbers.
#pragma once

#include "base/result.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zevatest {

// Accepts an optional single leading "+" followed by one or more ASCII
// digits and nothing else, whose value is at most `max`. On failure returns
// the message of the first fault found reading left to right:
// "cannot parse integer from empty string", "invalid digit found in string"
// or "number too large to fit in target type".
Result<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max);

inline Result<std::uint64_t> parse_u64(std::string_view text) {
    return parse_unsigned(text, UINT64_MAX);
}

// The same for a machine-word count.
Result<std::size_t> parse_usize(std::string_view text);

}  // namespace zevatest
