/*
 * Maps one anonymous shared page holding an atomic 64-bit count that starts at zero. Because the
 * mapping is MAP_SHARED, a test process forked afterwards shares it, so its adds reach the
 * monitor's reads.
 */
#include "monitor/start_count.hpp"

#include "base/error.hpp"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <sys/mman.h>

namespace zevatest::monitor {

StartCount::StartCount() {
    void* page = ::mmap(nullptr, sizeof(std::atomic<std::uint64_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        throw FatalError(std::string("failed to map memory shared with the test process: ") + std::strerror(errno));
    // Placement new builds the atomic in the mapped memory, and the destructor unmaps it without
    // destroying it.
    count_ = new (page) std::atomic<std::uint64_t>(0);
}

StartCount::~StartCount() { ::munmap(count_, sizeof(std::atomic<std::uint64_t>)); }

}  // namespace zevatest::monitor
