// Whether the calling thread is destroying a fixture (begin_teardown and
// end_teardown in <zevatest/zevatest.hpp> mark it): an assertion failing
// there cannot throw out of the destructor, so it is reported and counted
// like a failed check instead.
#pragma once

namespace zevatest::detail {

bool in_teardown();

}  // namespace zevatest::detail
