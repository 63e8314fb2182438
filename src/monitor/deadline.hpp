// When the running tests of a test process run out of time: the hard limit
// of each test (its own zevatest::timeout, else ZEVA_TEST_TIMEOUT) and the
// run's (from Bazel's TEST_TIMEOUT), and how long each has run. Pure
// bookkeeping: the caller passes the time in.
#pragma once

#include "model/test_result.hpp"
#include "options/hard_limit.hpp"

#include <zevatest/types.hpp>

#include <chrono>
#include <optional>
#include <vector>

namespace zevatest::monitor {

using SteadyTime = std::chrono::steady_clock::time_point;

// The hard limit of a test (options/hard_limit.hpp).
using zevatest::test_limit;

class Deadlines {
public:
    // `run_end`: when the whole run must be over, if ever.
    explicit Deadlines(std::optional<SteadyTime> run_end) : run_end_(run_end) {}

    void started(TestId id, std::optional<Duration> limit, SteadyTime now);
    void ended(TestId id);
    // The running tests were stopped for `d` (Ctrl-Z): their limits move
    // on by as much. The run's end does not.
    void suspended(Duration d);
    // Forgets every running test (its process is gone).
    void clear() { running_.clear(); }

    // The earliest time a running test runs out, if one can.
    std::optional<SteadyTime> next() const;

    struct Expired {
        TestId id = 0;
        Duration limit{};  // the test's own limit, or how long it ran when the run's ended
        bool whole_run = false;
    };
    // The test past its limit at `now` that started first; with the run's
    // time up, the first running test, whole_run set (or nothing when none
    // runs: see run_over).
    std::optional<Expired> expired(SteadyTime now) const;
    bool run_over(SteadyTime now) const { return run_end_ && now >= *run_end_; }

    // How long `id` has run at `now`, if it is running.
    std::optional<Duration> elapsed(TestId id, SteadyTime now) const;

private:
    struct Running {
        TestId id;
        SteadyTime start;
        std::optional<SteadyTime> end;
    };
    std::optional<SteadyTime> run_end_;
    std::vector<Running> running_;  // in start order
};

}  // namespace zevatest::monitor
