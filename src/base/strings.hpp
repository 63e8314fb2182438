// Small text helpers shared by the writers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zevatest {

// `s` with every occurrence of `from` (not empty), left to right and not
// overlapping, replaced by `to`.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

// The pieces of `s` between the occurrences of `sep` (not empty), left to
// right, empty pieces kept: ("a::b::", "::") -> {"a", "b", ""}.
std::vector<std::string_view> split(std::string_view s, std::string_view sep);

// `s` without the newlines and spaces at its end: a value read from a
// one-line file ("performance\n" -> "performance").
std::string_view trim_line(std::string_view s);

}  // namespace zevatest
