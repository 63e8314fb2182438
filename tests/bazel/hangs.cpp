// A test that never ends, beside tests that pass: under Bazel's TEST_TIMEOUT
// the harness stops it before Bazel would kill the program, so that the
// shard's test.xml names it. bz::own_limit stops at its own limit and the
// rest of its shard runs on.
#include <zevatest/zevatest.hpp>

#include <chrono>
#include <iostream>
#include <thread>

namespace {
void hang(const char* what) {
    std::cout << what << std::endl;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
}  // namespace

ZEVA_TEST("bz::a") {}
ZEVA_TEST("bz::b") {}
ZEVA_TEST("bz::c") {}
ZEVA_TEST("bz::hang") { hang("output of bz::hang"); }
ZEVA_TEST("bz::own_limit", zevatest::timeout(1)) { hang("output of bz::own_limit"); }
