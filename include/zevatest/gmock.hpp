// gMock (and GoogleTest assertion) failures inside zevatest tests.
//
//   #include <zevatest/gmock.hpp>   // in one or more test files
//
// Link GoogleTest's gmock library (CMake: GTest::gmock). Every failure
// GoogleTest reports while a zevatest test runs, on its thread or on a
// thread it started, becomes a failed check of that test, with GoogleTest's
// text and its file:line: an unmet EXPECT_CALL verified when the mock is
// destroyed, an unexpected call, a failed EXPECT_* or ASSERT_*. Outside a
// test such a failure panics, as a failed check does. GoogleTest's own
// printer is taken out, so each failure is reported once, by zevatest.
// A failure GoogleTest gives no position (a call that matches no
// expectation: gMock does not know where it was made) is reported at the
// running test's own line.
//
// Only a program that includes this header depends on GoogleTest. A
// program that links GoogleTest but includes this header nowhere does not
// run: the harness refuses it at start-up, naming this header.
#pragma once

#include <zevatest/zevatest.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace zevatest::detail {
// Tells the harness that GoogleTest's failures are routed.
void note_gmock_adapter() noexcept;
}  // namespace zevatest::detail

namespace zevatest::gmock_bridge {

class FailureListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) return;
        const char* file = result.file_name();
        const int line = result.line_number();
        // No file: the check names the running test's position.
        (::zevatest::check)(false, std::string(result.message()),
                            ::zevatest::SourceLocation{file, line > 0 ? static_cast<unsigned>(line) : 0u, 0u});
    }
};

// Installs the listener once per program, when static objects are built.
inline bool install() {
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new FailureListener);
    ::zevatest::detail::note_gmock_adapter();
    return true;
}

inline const bool installed = install();

}  // namespace zevatest::gmock_bridge
