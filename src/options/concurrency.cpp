/*
 * Picks how many tests run at once: a valid ZEVA_TEST_THREADS wins, and without it the CPUs usable
 * under the given cgroup sources decide.
 */
#include "options/concurrency.hpp"

#include "base/error.hpp"
#include "options/env.hpp"
#include "options/parse_int.hpp"

#include <string>

namespace zevatest {
namespace detail {

std::size_t get_concurrency(const machine::CgroupSources& sources) {
    if (const std::optional<std::string> value = env_var("ZEVA_TEST_THREADS")) {
        const Result<std::size_t> parsed = parse_usize(*value);
        // Set but empty counts too: parse_usize fails on "" and so throws, while zero is refused
        // separately even though it parses.
        if (!parsed.ok() || parsed.value() == 0)
            throw FatalError("ZEVA_TEST_THREADS is `" + *value + "`, should be a positive integer.");
        return parsed.value();
    }
    return machine::usable_cpus(sources);
}

}  // namespace detail

std::size_t get_concurrency() { return detail::get_concurrency(machine::CgroupSources{}); }

}  // namespace zevatest
