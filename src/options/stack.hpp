// The stack size of the harness's worker threads.
#pragma once

#include <cstddef>

namespace zevatest {

// ZEVA_MIN_STACK in bytes (decimal digits after an optional "+"), or 2 MiB
// when it is absent or not such a number.
std::size_t worker_stack_size_from_env();

}  // namespace zevatest
