// One failing test that prints BIG_OUTPUT_MIB mebibytes (default 1024) to
// std::cout, in lines of 64 bytes, and one passing test: what holding a
// failing test's output costs (big_output.py).
#include <zevatest/zevatest.hpp>

#include <cstdlib>
#include <iostream>
#include <string>

ZEVA_TEST("big_output::fails_after_printing") {
    const char* mib = std::getenv("BIG_OUTPUT_MIB");
    const long total = (mib != nullptr ? std::atol(mib) : 1024) * 1024 * 1024;
    const std::string line(63, 'x');
    for (long written = 0; written < total; written += 64) std::cout << line << '\n';
    ZEVA_ASSERT(false, "failed after printing");
}

ZEVA_TEST("big_output::passes") {}
