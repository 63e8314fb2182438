// The process started for one death test (authoring/death.hpp): runs the
// test's body, up to the statement, in place of a run.
#pragma once

#include "authoring/death.hpp"

#include <zevatest/types.hpp>

#include <vector>

namespace zevatest {

// Runs the body of the test `request` names, out of `tests`, on the calling
// thread, without capturing its output, then ends the process: the
// statement ends it first unless it returns or is never reached.
[[noreturn]] void run_death_child(const detail::death::ChildRequest& request, std::vector<TestDescAndFn>& tests);

}  // namespace zevatest
