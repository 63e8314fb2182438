// Faulting in a large block in one call.
#pragma once

#include <cstddef>

namespace zevatest {

// Maps every page of [data, data + bytes) for writing in one system call,
// where the kernel can (Linux 5.14 and later); elsewhere, and for blocks
// under 64 KiB, it does nothing and the pages fault in one by one as they
// are first written. For the per-test arrays of large runs, built once at
// start-up: one page fault per page costs more than the building.
void prefault(void* data, std::size_t bytes) noexcept;

}  // namespace zevatest
