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
// ends the process by the same signal.
//
// It stays in one process, silently, when ZEVA_TEST_MONITOR=0, when a
// debugger is attached, or when the process already has more than one
// thread (a fork would copy only the calling one).
#pragma once

#include "lib/scheduler.hpp"

namespace zevatest::monitor {

struct RunEnd {
    // False when the run stopped before every planned test reported.
    bool complete = true;
    // The test process died outside any test; the run fails.
    bool harness_crashed = false;
    // The signal (SIGINT or SIGTERM) that stopped the run, 0 for none.
    int interrupted_by = 0;
};

// Runs the tests like run_tests, in a test process when the monitor is on.
RunEnd run_tests(const TestOpts& opts, TestList list, const NotifyFn& notify);

// After the caller has written its summary: for an interrupted run, ends
// the process by the interrupting signal. Otherwise returns.
void finish(const RunEnd& end);

}  // namespace zevatest::monitor
