// Whether GoogleTest is in the program, and whether <zevatest/gmock.hpp>
// routes its failures.
#include "entry/googletest.hpp"

#include <atomic>

// Two members of testing::UnitTest, referenced weakly by their mangled names
// (Itanium C++ ABI) so that the library needs neither GoogleTest's headers
// nor its library: each is null unless the program links GoogleTest (gMock
// always does). A static link takes GoogleTest's object whenever the program
// uses any of GoogleTest, gMock included, and the object defines both.
extern "C" {
void* zeva_gtest_unit_test() __asm__("_ZN7testing8UnitTest11GetInstanceEv") __attribute__((weak));
// A const member function: `this` is its one argument.
const void* zeva_gtest_current_test_info(const void* unit_test)
    __asm__("_ZNK7testing8UnitTest17current_test_infoEv") __attribute__((weak));
}

namespace zevatest::detail {

namespace {
// Set while static objects are built, by <zevatest/gmock.hpp>.
std::atomic<bool> adapter_installed{false};
}  // namespace

void note_gmock_adapter() noexcept { adapter_installed.store(true); }

std::optional<std::string> googletest_without_adapter() {
    if (adapter_installed.load() || zeva_gtest_unit_test == nullptr) return std::nullopt;
    if (zeva_gtest_current_test_info != nullptr && zeva_gtest_current_test_info(zeva_gtest_unit_test()) != nullptr)
        return std::nullopt;
    return std::string("error: this program links GoogleTest (gMock), but no file of it includes "
                       "<zevatest/gmock.hpp>, without which GoogleTest's failures do not fail a test: "
                       "add #include <zevatest/gmock.hpp> to a test file\n");
}

}  // namespace zevatest::detail
