// prefault: the pages of a block become resident, its bytes stay as they
// were, and small or null blocks are left alone.
#include "base/prefault.hpp"
#include "cannot_run.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// A private anonymous mapping, none of its pages touched yet.
struct FreshPages {
    std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t size;
    unsigned char* data;

    explicit FreshPages(std::size_t pages) : size(pages * page) {
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    }
    ~FreshPages() {
        if (data != nullptr) ::munmap(data, size);
    }
    FreshPages(const FreshPages&) = delete;
    FreshPages& operator=(const FreshPages&) = delete;

    std::size_t resident() const {
        std::vector<unsigned char> vec(size / page);
        if (::mincore(data, size, vec.data()) != 0) return static_cast<std::size_t>(-1);
        std::size_t n = 0;
        for (unsigned char v : vec) n += v & 1U;
        return n;
    }
};

bool kernel_populates() {
    FreshPages probe(1);
    return probe.data != nullptr && ::madvise(probe.data, probe.size, 23 /* MADV_POPULATE_WRITE */) == 0;
}

TEST(Prefault, MakesEveryPageOfAnUnalignedBlockResident) {
    if (!kernel_populates()) CANNOT_RUN_HERE("this kernel has no MADV_POPULATE_WRITE");
    FreshPages block(64);
    ASSERT_NE(block.data, nullptr);
    ASSERT_EQ(block.resident(), 0U);
    // From the middle of the first page to the middle of the last one.
    zevatest::prefault(block.data + block.page / 2, block.size - block.page);
    EXPECT_EQ(block.resident(), 64U);
}

TEST(Prefault, KeepsTheBytesOfAWrittenBlock) {
    std::vector<unsigned char> bytes(1 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    const std::vector<unsigned char> before = bytes;
    zevatest::prefault(bytes.data() + 1, bytes.size() - 1);
    EXPECT_EQ(bytes, before);
}

TEST(Prefault, LeavesSmallAndNullBlocksAlone) {
    FreshPages block(4);
    ASSERT_NE(block.data, nullptr);
    zevatest::prefault(block.data, block.size);
    zevatest::prefault(nullptr, 1 << 20);
    EXPECT_EQ(block.resident(), 0U);
}

}  // namespace
