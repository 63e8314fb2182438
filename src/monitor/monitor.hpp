// The monitor: runs the tests in a child process, so that a test that
// crashes the process (a fatal signal, exit()) takes only itself down.
//
// The parent never runs test code. It plans the run, forks a test process
// that runs the plan with the ordinary scheduler and sends each event back
// through a pipe, and hands the events to the console driver as if the
// scheduler ran in-process. When the test process dies mid-run, the parent
// reports the test that crashed it as failed (with its captured output and
// the cause), starts a new test process for the tests that were running
// beside it and those not yet run, and the run goes on. SIGINT and SIGTERM
// stop the run: the tests still running are reported failed and the caller
// ends the process by the same signal. Who is blamed and what is run again
// is decided in policy.hpp.
//
// It stays in one process when ZEVA_TEST_MONITOR=0 (TestOpts::monitor), and,
// with one warning line on standard error, when a debugger is attached or
// the process already has more than one thread (a fork would copy only the
// calling one). In one process, a test that calls exit() ends the run with
// status 101 and a line naming it.
#pragma once

#include "run/scheduler.hpp"
#include "monitor/policy.hpp"

namespace zevatest::monitor {

// Runs the tests like run_tests, in a test process when the monitor is on.
RunEnd run_tests(const TestOpts& opts, TestList list, const NotifyFn& notify);

// After the caller has written its summary: for an interrupted run, ends
// the process by the interrupting signal. Otherwise returns.
void finish(const RunEnd& end);

}  // namespace zevatest::monitor
