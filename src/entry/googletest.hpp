// GoogleTest (and gMock) in a zevatest program. The library does not depend
// on GoogleTest; it only looks, at start-up, whether the program has it.
// A program that links GoogleTest must include <zevatest/gmock.hpp>, which
// turns GoogleTest's failures into failed checks of the running test:
// without it, an unmet expectation or a failed EXPECT_* is printed by
// GoogleTest and the test passes.
#pragma once

#include <optional>
#include <string>

namespace zevatest::detail {

// The one line (with its newline) that refuses to run a program that links
// GoogleTest without <zevatest/gmock.hpp>, or nothing. A program that
// GoogleTest itself is running a test of (GoogleTest's own main() embedding
// zevatest) is not refused: GoogleTest reports its failures there.
std::optional<std::string> googletest_without_adapter();

// Marks the adapter as installed (<zevatest/gmock.hpp> declares it too and
// calls it while static objects are built).
void note_gmock_adapter() noexcept;

}  // namespace zevatest::detail
