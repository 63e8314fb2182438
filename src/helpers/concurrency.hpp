#pragma once

#include <cstddef>

namespace zevatest {

// ZEVA_TEST_THREADS if set (fatal error when malformed), else the number of
// CPUs the process may use, reduced by a cgroup CPU quota; at least 1.
std::size_t get_concurrency();

}  // namespace zevatest
