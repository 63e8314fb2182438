// The harness entry. test_main_static (declared in <zevatest/types.hpp>)
// runs a given list; run_registered runs every registered test and is what
// the main() of zevatest::main calls.
#pragma once

#include <functional>

namespace zevatest::detail {

// Runs `step`, a part of the entry. An exception that escapes it is
// reported once on standard error and ends the process with status 101:
// a FatalError as the panic report of the position that threw it, an
// IoError as "error: io error when listing tests: <debug form>" (that text
// is fixed, for a run as for a listing), anything else as "error: unexpected
// exception of type `<type>`: <what()>" (base/error.hpp).
void guard_entry(const std::function<void()>& step);

// Sorts and checks the registry, then parses the command line and lists or
// runs the tests; returns only when the run passed (or help was printed).
void run_registered(int argc, char** argv);

}  // namespace zevatest::detail
