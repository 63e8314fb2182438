// A program with a main() of its own: global set-up, the harness through
// zevatest::run, global tear-down, and the status run returned.
#include <zevatest/zevatest.hpp>

#include <csignal>
#include <iostream>

namespace {
int g_config = 0;
}  // namespace

ZEVA_TEST("own_main::sees_global_set_up") { ZEVA_ASSERT_EQ(g_config, 42); }
ZEVA_TEST("own_main::fails") { ZEVA_ASSERT_EQ(g_config, 7); }
ZEVA_TEST("own_main::crashes") { std::raise(SIGSEGV); }

int main(int argc, char** argv) {
    std::cout << "global set-up" << std::endl;
    g_config = 42;
    const int status = zevatest::run(argc, argv);
    std::cout << "global tear-down, status " << status << std::endl;
    return status;
}
