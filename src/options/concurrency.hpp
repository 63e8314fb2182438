// The number of tests run at once when the command line does not fix it.
#pragma once

#include "machine/cpus.hpp"

#include <cstddef>

namespace zevatest {

// ZEVA_TEST_THREADS if set (FatalError when it is not a positive integer),
// else the CPUs the process may use (machine::usable_cpus). Keeps no state:
// every call reads the environment and the cgroup files again.
std::size_t get_concurrency();

namespace detail {

// get_concurrency with the cgroup files read from `sources`.
std::size_t get_concurrency(const machine::CgroupSources& sources);

}  // namespace detail
}  // namespace zevatest
