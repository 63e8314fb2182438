// Strict decimal parsing of unsigned integers, shared by the command line and
// the environment variables that hold numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace zevatest {

// Accepts an optional single leading "+" followed by one or more ASCII
// digits and nothing else, whose value is at most `max`. On failure returns
// the message of the first fault found reading left to right:
// "cannot parse integer from empty string", "invalid digit found in string"
// or "number too large to fit in target type".
std::variant<std::uint64_t, std::string> parse_unsigned(std::string_view text, std::uint64_t max);

inline std::variant<std::uint64_t, std::string> parse_u64(std::string_view text) {
    return parse_unsigned(text, UINT64_MAX);
}

// The same for a machine-word count.
std::variant<std::size_t, std::string> parse_usize(std::string_view text);

}  // namespace zevatest
