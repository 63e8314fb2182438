// The harness entry. test_main_static (declared in <zevatest/types.hpp>)
// runs a given list; run_registered runs every registered test and is what
// the main() of zevatest::main calls.
#pragma once

#include <functional>

namespace zevatest::detail {

// Runs `step`, a part of the entry. A FatalError or IoError that escapes it
// is reported once on standard error (the panic report of the position that
// threw it; "error: io error when listing tests: <debug form>") and ends
// the process with status 101: with ZEVA_INVARIANT, the only places the harness
// ends the process on an error (base/error.hpp).
void guard_entry(const std::function<void()>& step);

// Sorts and checks the registry, then parses the command line and lists or
// runs the tests; returns only when the run passed (or help was printed).
void run_registered(int argc, char** argv);

}  // namespace zevatest::detail
