#pragma once

#include <optional>
#include <string>

namespace zevatest {

// The path of the compiled entry for `term`, searched in TERMINFO,
// TERMINFO_DIRS or the default directories.
std::optional<std::string> get_dbpath_for_term(const std::string& term);

}  // namespace zevatest
