/*
 * Prints to stderr and aborts from a static initialiser, before main, so the program never reaches
 * its one test.
 */
#include <zevatest/zevatest.hpp>

#include <cstdio>
#include <cstdlib>

namespace {
const bool aborted = [] {
    std::fputs("static initialiser gives up\n", stderr);
    std::abort();
    return true;
}();
}  // namespace

ZEVA_TEST("never::listed") { ZEVA_ASSERT(aborted); }
