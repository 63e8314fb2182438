// Reading the harness's environment variables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zevatest {

// The value of environment variable `name`, or nothing when it is absent or
// its value is not valid UTF-8 (such a value counts as unset).
std::optional<std::string> env_var(const char* name);

// `value`, with an empty value counted as unset: for the variables whose
// empty value means "not given" (non_empty(env_var("XML_OUTPUT_FILE"))).
std::optional<std::string> non_empty(std::optional<std::string> value);

}  // namespace zevatest
