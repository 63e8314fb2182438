// Asking a live test process for a running test's output: the monitor
// sends a signal naming the test; the thread of that test writes a Dump
// record to the crash pipe (its captured output so far, then a backtrace of
// itself), and the process runs on until the monitor ends it.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace zevatest::monitor::dump {

// Every running test, for request().
constexpr std::size_t kAllTests = static_cast<std::size_t>(-1);

// In the test process: handles the request signal, writing records to `fd`.
// Call once, on the main thread, before any test thread exists.
void install(int fd);

// In the monitor: asks test process `pid` for the output of test `test_id`
// (kAllTests: of each running test, one record each). False when the
// signal could not be sent.
bool request(pid_t pid, std::size_t test_id);

}  // namespace zevatest::monitor::dump
