// The harness entry. zevatest::run (declared in <zevatest/zevatest.hpp>)
// runs every registered test and returns the exit status; test_main_static
// (declared in <zevatest/types.hpp>) runs a given list; run_registered is
// what the main() of zevatest::main calls.
#pragma once

#include <functional>

namespace zevatest::detail {

// Runs `step`, a part of the entry, and returns the exit status it returns.
// An exception that escapes it is reported once on standard error and gives
// status 101: a FatalError as the panic report of the position that threw
// it, an IoError as "error: io error when listing tests: <debug form>" (that
// text is fixed, for a run as for a listing), anything else as "error:
// unexpected exception of type `<type>`: <what()>" (base/error.hpp).
int run_guarded(const std::function<int()>& step);

// run_guarded for a step without a status: ends the process with status 101
// when it reports an error.
void guard_entry(const std::function<void()>& step);

// zevatest::run, ending the process (without static destructors: threads a
// test left behind may still run) unless the run passed or help was printed.
void run_registered(int argc, char** argv);

}  // namespace zevatest::detail
