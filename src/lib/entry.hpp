// The harness entry. test_main_static (declared in <zevatest/types.hpp>)
// runs a given list; run_registered runs every registered test and is what
// the main() of zevatest::main calls.
#pragma once

namespace zevatest::detail {

// Sorts and checks the registry, then parses the command line and lists or
// runs the tests; returns only when the run passed (or help was printed).
void run_registered(int argc, char** argv);

}  // namespace zevatest::detail
