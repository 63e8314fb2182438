#pragma once

#include "../event.hpp"
#include "../options.hpp"
#include "filter.hpp"

#include <chrono>
#include <functional>

namespace zevatest {

// Receives every event of a run on the calling thread; may throw IoError,
// which ends the run and propagates.
using NotifyFn = std::function<void(TestEvent)>;

// The warning time of the concurrent loop; tests may shorten it.
struct SchedulerClock {
    std::chrono::steady_clock::duration warn_after = std::chrono::seconds(60);
};

void run_tests(const TestOpts& opts, TestList list, const NotifyFn& notify, SchedulerClock clock = {});

}  // namespace zevatest
