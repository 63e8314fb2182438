// Small text helpers shared by the writers.
#pragma once

#include <string>
#include <string_view>

namespace zevatest {

// `s` with every occurrence of `from` (not empty), left to right and not
// overlapping, replaced by `to`.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

}  // namespace zevatest
