#include "base/prefault.hpp"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace zevatest {

void prefault(void* data, std::size_t bytes) noexcept {
#ifdef __linux__
    constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE, absent from older headers
    constexpr std::size_t kMinBytes = 64 * 1024;
    if (data == nullptr || bytes < kMinBytes) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    // Every page the block touches is mapped; the call changes no contents,
    // and a kernel without it answers EINVAL.
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, kPopulateWrite);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace zevatest
