// Fixture tear-down: the thread-local mark that turns a failing assertion
// into a reported, counted failure while a fixture is destroyed.
#include "authoring/teardown.hpp"

#include <zevatest/zevatest.hpp>

namespace zevatest::detail {

namespace {
thread_local unsigned t_teardown_depth = 0;
}  // namespace

void begin_teardown() { ++t_teardown_depth; }
void end_teardown() { --t_teardown_depth; }
bool in_teardown() { return t_teardown_depth != 0; }

}  // namespace zevatest::detail
