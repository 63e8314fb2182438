// The run scheduler: filters and orders the tests, runs them on workers
// (at most the configured number at once), warns about long-running tests,
// runs the benchmarks last, and reports every step as a TestEvent.
#pragma once

#include "model/event.hpp"
#include "options/options.hpp"
#include "rt/thread.hpp"
#include "lib/filter.hpp"

#include <chrono>
#include <functional>
#include <optional>

namespace zevatest {

// Receives every event of a run on the calling thread; may throw IoError,
// which ends the run at once (running workers are not waited for) and
// propagates.
using NotifyFn = std::function<void(TestEvent)>;

// The warning time of the concurrent loop; tests may shorten it.
struct SchedulerClock {
    std::chrono::steady_clock::duration warn_after = TEST_WARN_TIMEOUT_S;
};

void run_tests(const TestOpts& opts, TestList list, const NotifyFn& notify, SchedulerClock clock = {});

// A started test: the handle of its worker thread, absent when the test
// completed on the scheduler's thread.
struct RunningTest {
    std::optional<rt::JoinHandle> join_handle;

    // Waits for the worker. A worker that ended by an escaped exception
    // after reporting Passed turns the result into FailedWithMessage
    // "panicked after reporting success".
    void join(CompletedTest& completed) &&;
};

}  // namespace zevatest
