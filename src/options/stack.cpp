/*
 * Reads ZEVA_MIN_STACK as a byte count and falls back to 2 MiB, with no error, when the variable
 * is unset or does not parse.
 */
#include "options/stack.hpp"

#include "options/env.hpp"
#include "options/parse_int.hpp"

#include <variant>

namespace zevatest {

std::size_t worker_stack_size_from_env() {
    constexpr std::size_t kDefault = 2 * 1024 * 1024;
    const std::optional<std::string> value = env_var("ZEVA_MIN_STACK");
    if (!value) return kDefault;
    const Result<std::size_t> parsed = parse_usize(*value);
    return parsed.ok() ? parsed.value() : kDefault;
}

}  // namespace zevatest
