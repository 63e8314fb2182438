// Where two long values differ: a failure report shows a window around the
// first difference of two strings or two ranges instead of the whole values.
#pragma once

#include <zevatest/show.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace zevatest::detail {

struct Difference {
    std::string left;   // the window of the left value, with its size
    std::string right;  // the same for the right value
    std::string where;  // "first difference at byte N", or empty when none
};

// Bytes of context shown on each side of a difference, and elements.
inline constexpr std::size_t kByteWindow = 32;
inline constexpr std::size_t kElementWindow = 16;

// For two strings or two ranges of which at least one is long (more than
// 128 bytes, or more than Out::max_elements elements): the windowed texts.
// Nothing for short values and other kinds, which are shown whole.
std::optional<Difference> long_difference(Value left, Value right);

}  // namespace zevatest::detail
