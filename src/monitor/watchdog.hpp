// Hard time limits without the monitor: nothing can stop one test of the
// process alone, so a test past its limit ends the run, with a line on
// standard error naming it and status 101.
#pragma once

#include "base/mutex.hpp"
#include "base/noncopyable.hpp"
#include "model/event.hpp"
#include "monitor/deadline.hpp"
#include "rt/thread.hpp"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace zevatest::monitor {

class Watchdog : NonCopyable {
public:
    explicit Watchdog(const HardLimits& limits);
    ~Watchdog();

    // Called with every event of the run, on the scheduler's thread. The
    // watching thread starts with the first test that has a limit.
    void see(const TestEvent& event);

private:
    void watch();

    HardLimits limits_;
    Mutex lock_;
    Deadlines deadlines_ ZEVA_GUARDED_BY(lock_);
    std::vector<std::string> names_ ZEVA_GUARDED_BY(lock_);  // by the id given at start
    std::atomic<bool> stop_{false};
    bool watching_ = false;
    std::function<void()> task_;
    rt::JoinHandle thread_;
};

}  // namespace zevatest::monitor
