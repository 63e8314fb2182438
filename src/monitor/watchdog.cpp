/*
 * Enforces hard time limits in-process, where one test cannot be stopped alone. see() runs on the
 * scheduler's thread: each start adds a deadline and a name under lock_, and the first tracked
 * start spawns the watching thread. Each completion clears its deadline. The thread polls the
 * deadlines and, at the first expiry, writes one line to standard error and _exits the whole
 * process. The destructor sets stop_ and joins, so the thread never outlives the members it reads.
 */
#include "monitor/watchdog.hpp"

#include "base/io.hpp"
#include "base/variant.hpp"
#include "rt/process.hpp"

#include <algorithm>
#include <ctime>

namespace zevatest::monitor {

namespace {

using Clock = std::chrono::steady_clock;

// The run's deadline is counted from the Watchdog's construction; without a run limit there is
// none.
std::optional<SteadyTime> run_end(const HardLimits& limits) {
    if (!limits.run) return std::nullopt;
    return Clock::now() + *limits.run;
}

}  // namespace

Watchdog::Watchdog(const HardLimits& limits) : limits_(limits), deadlines_(run_end(limits)) {}

Watchdog::~Watchdog() {
    stop_.store(true);
    if (thread_.joinable()) (void)thread_.join();
}

void Watchdog::see(const TestEvent& event) {
    std::visit(Overloaded{
                   [&](const event::Starting& s) {
                       const std::optional<Duration> limit = test_limit(s.desc, limits_);
                       // With a run limit, a test without a limit of its own is still tracked, so
                       // an expiry of the whole run can name the test that was running.
                       if (!limit && !limits_.run) return;
                       {
                           LockGuard g(lock_);
                           // The id given to Deadlines is the test's position in names_, so both
                           // must grow together under the same lock.
                           deadlines_.started(names_.size(), limit, Clock::now());
                           names_.emplace_back(s.desc.name.as_slice());
                       }
                       // Only the scheduler's thread reads or sets watching_, so the thread is
                       // spawned at most once.
                       if (watching_) return;
                       watching_ = true;
                       task_ = [this] { watch(); };
                       // Without the thread, nothing is stopped: the run is as without limits.
                       (void)rt::spawn_named("zevatest-watch", task_, thread_);
                   },
                   [&](const CompletedTest& c) {
                       LockGuard g(lock_);
                       // A completion carries the name, not the start id, so the id is taken as
                       // the position of the first entry with that name.
                       const auto it = std::find(names_.begin(), names_.end(), c.desc.name.as_slice());
                       if (it != names_.end()) deadlines_.ended(static_cast<TestId>(it - names_.begin()));
                   },
                   [](const auto&) {},
               },
               event);
}

void Watchdog::watch() {
    while (!stop_.load()) {
        {
            LockGuard g(lock_);
            // Checked under lock_ because see() changes the deadlines from another thread.
            if (const std::optional<Deadlines::Expired> late = deadlines_.expired(Clock::now())) {
                std::string line = "error: test " + names_[late->id] + " timed out after " +
                                   format_seconds(late->limit) + " s";
                if (late->whole_run)
                    line += ", when the run had to end before Bazel's TEST_TIMEOUT of " +
                            format_seconds(limits_.bazel.value_or(Duration::zero())) + " s";
                line += "; without the monitor it cannot be stopped alone: the run ends\n";
                write_stderr(line);
                // Not exit_process: the run did end early, and Bazel's
                // premature-exit file must say so.
                ::_exit(rt::kFailureStatus);
            }
        }
        // A limit is acted on at most about 20 ms late, and the destructor's join can wait up to
        // that long for stop_ to be seen.
        const timespec pause{0, 20'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace zevatest::monitor
