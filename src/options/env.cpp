/*
 * Reads environment variables as optional strings, so that absent and non-UTF-8 values look alike;
 * non_empty further folds an empty value into unset.
 */
#include "options/env.hpp"

#include "base/utf8.hpp"

#include <cstdlib>

namespace zevatest {

std::optional<std::string> env_var(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::string_view v(value);
    if (!utf8::valid(v)) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> non_empty(std::optional<std::string> value) {
    if (value && value->empty()) return std::nullopt;
    return value;
}

}  // namespace zevatest
