// Linked with -static: the harness must find the C library's thread start
// without dlsym, and the threads a test starts keep its capture.
#include <zevatest/zevatest.hpp>

#include <iostream>
#include <thread>

ZEVA_TEST("link::passes") { std::cout << "output of link::passes\n"; }

ZEVA_TEST("link::thread_prints_then_fails") {
    std::thread t([] { std::cout << "output of the thread\n"; });
    t.join();
    ZEVA_ASSERT_EQ(1 + 1, 3);
}
