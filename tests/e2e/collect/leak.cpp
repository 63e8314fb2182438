// Built with AddressSanitizer: a test that leaks fails the run under the
// monitor, with LeakSanitizer's report; a test that reads freed memory fails
// alone, with AddressSanitizer's report in its output (collect_check.py).
#include <zevatest/zevatest.hpp>

#include <cstring>
#include <iostream>

namespace {
// Keeps the compiler from dropping the allocation.
void* volatile g_sink = nullptr;
}

ZEVA_TEST("leak::a_leaks_4000_bytes") {
    char* p = new char[4000];
    std::memset(p, 1, 4000);
    g_sink = p;
    g_sink = nullptr;
}

ZEVA_TEST("leak::b_passes") { ZEVA_ASSERT_EQ(1 + 1, 2); }

ZEVA_TEST("asan::a_reads_freed_memory") {
    std::cout << "output of asan::a_reads_freed_memory\n";
    char* p = new char[16];
    std::memset(p, 1, 16);
    g_sink = p;
    delete[] p;
    ZEVA_ASSERT_EQ(static_cast<char*>(g_sink)[3], 1);
}

ZEVA_TEST("asan::b_passes") {
    std::cout << "output of asan::b_passes\n";
    ZEVA_ASSERT_EQ(2 * 2, 4);
}
