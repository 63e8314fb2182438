/*
 * Maps one anonymous shared region, which stays shared with a forked test process. It holds the
 * head and, right after it, one mark byte per test.
 */
#include "monitor/ledger.hpp"

#include "base/error.hpp"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <sys/mman.h>

namespace zevatest::monitor {

Ledger::Ledger(std::size_t tests) : tests_(tests), bytes_(sizeof(Head) + tests) {
    // Zero-filled: no test started, none completed.
    void* mem = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED)
        throw FatalError(std::string("failed to map memory shared with the test process: ") + std::strerror(errno));
    head_ = new (mem) Head{};
    auto* bytes = static_cast<unsigned char*>(mem) + sizeof(Head);
    marks_ = reinterpret_cast<std::atomic<std::uint8_t>*>(bytes);
    // Each mark byte is begun as an atomic holding 0, Mark::None.
    for (std::size_t i = 0; i < tests; ++i) new (bytes + i) std::atomic<std::uint8_t>(0);
}

Ledger::~Ledger() { ::munmap(head_, bytes_); }

}  // namespace zevatest::monitor
