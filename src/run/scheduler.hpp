// The run scheduler: filters and orders the tests, runs them on workers
// (at most the configured number at once), warns about long-running tests,
// runs the benchmarks last, and reports every step as a TestEvent.
#pragma once

#include "model/event.hpp"
#include "options/options.hpp"
#include "rt/thread.hpp"
#include "run/filter.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zevatest {

// Receives every event of a run on the calling thread; may throw IoError,
// which ends the run at once (running workers are not waited for) and
// propagates.
using NotifyFn = std::function<void(TestEvent)>;

// The warning time of the concurrent loop; tests may shorten it.
struct SchedulerClock {
    std::chrono::steady_clock::duration warn_after = TEST_WARN_TIMEOUT_S;
    // Called on the scheduler's thread when a wait for a completion has
    // lasted `idle_after` with nothing arriving (a caller that batches the
    // events delivers them then).
    std::function<void()> on_idle = nullptr;
    std::chrono::steady_clock::duration idle_after = std::chrono::microseconds(200);
};

void run_tests(const TestOpts& opts, TestList list, const NotifyFn& notify, SchedulerClock clock = {});

// A run's plan: the tests in the order they start (shuffled when a seed is
// set) and the benchmarks in filtered order, each with its identity.
struct RunPlan {
    using Entry = std::pair<TestId, TestDescAndFn>;
    std::vector<Entry> tests;
    std::vector<Entry> benches;
    std::size_t filtered_out = 0;
    std::optional<std::uint64_t> shuffle_seed;
    std::size_t total() const { return tests.size() + benches.size(); }
};

// run_tests in two halves: plan_run filters, numbers and orders the tests;
// run_plan runs a plan (or any part of one, in its order), reporting only
// the per-test events (Starting, Timeout, Completed).
RunPlan plan_run(const TestOpts& opts, TestList list);
void run_plan(const TestOpts& opts, RunPlan plan, const NotifyFn& notify, SchedulerClock clock = {});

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
