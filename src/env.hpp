// Reading the harness's environment variables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zevatest {

// Whether `s` is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF).
bool is_valid_utf8(std::string_view s);

// The value of environment variable `name`, or nothing when it is absent or
// its value is not valid UTF-8 (such a value counts as unset).
std::optional<std::string> env_var(const char* name);

}  // namespace zevatest
