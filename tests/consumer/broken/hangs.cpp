/*
 * Prints and flushes from a static initialiser, then sleeps an hour before main, so the one test
 * stays out of reach.
 */
#include <zevatest/zevatest.hpp>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
const bool hung = [] {
    std::puts("static initialiser sleeps");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::hours(1));
    return true;
}();
}  // namespace

ZEVA_TEST("never::listed") { ZEVA_ASSERT(hung); }
