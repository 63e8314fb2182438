// A test that cannot run on this machine (a tool, a file or a kernel feature
// is missing): skipped on a developer's machine, failed under CI=true, where
// every check must run. The one way the unit tests skip; CTest
// `tools.no_bare_skip` refuses GTEST_SKIP anywhere else.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace zevatest::fakes {

inline bool in_ci() {
    const char* value = std::getenv("CI");
    return value != nullptr && std::string_view(value) == "true";
}

}  // namespace zevatest::fakes

// Ends the test, saying why it cannot run: a skip, or under CI=true a
// failure. Use it where GTEST_SKIP would go, in a test body or a fixture's
// SetUp.
#define CANNOT_RUN_HERE(reason)                                                \
    do {                                                                       \
        if (::zevatest::fakes::in_ci()) {                                      \
            GTEST_FAIL() << "cannot run under CI=true: " << (reason);          \
        } else {                                                               \
            GTEST_SKIP() << (reason);                                          \
        }                                                                      \
    } while (false)
