// Built with AddressSanitizer: a test that leaks fails the run under the
// monitor, with LeakSanitizer's report (collect_check.py).
#include <zevatest/zevatest.hpp>

#include <cstring>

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
