/*
 * Keeps each running test's start and optional end time in start order, and moves both on after a
 * suspension. From them it answers which deadline comes next, which has passed and how long a test
 * has run. The run's own end counts only while some test runs.
 */
#include "monitor/deadline.hpp"

#include <algorithm>

namespace zevatest::monitor {

void Deadlines::started(TestId id, std::optional<Duration> limit, SteadyTime now) {
    std::optional<SteadyTime> end;
    // Past the clock's range the limit is never reached.
    if (limit && *limit < SteadyTime::max() - now) end = now + *limit;
    running_.push_back(Running{id, now, end});
}

void Deadlines::suspended(Duration d) {
    for (Running& r : running_) {
        // Moving start as well keeps elapsed() free of stopped time and keeps end - start equal to
        // the test's limit.
        r.start += d;
        if (r.end) *r.end += d;
    }
}

void Deadlines::ended(TestId id) {
    // Only the first entry with this id is removed.
    const auto it = std::find_if(running_.begin(), running_.end(), [&](const Running& r) { return r.id == id; });
    if (it != running_.end()) running_.erase(it);
}

std::optional<SteadyTime> Deadlines::next() const {
    // With nothing running, the run's end matters only once a test starts.
    std::optional<SteadyTime> first = running_.empty() ? std::nullopt : run_end_;
    for (const Running& r : running_)
        if (r.end && (!first || *r.end < *first)) first = r.end;
    return first;
}

std::optional<Deadlines::Expired> Deadlines::expired(SteadyTime now) const {
    // Per-test ends are checked first, in start order. A test past its own limit is reported with
    // its limit, even when the run is over too.
    for (const Running& r : running_)
        if (r.end && now >= *r.end) return Expired{r.id, *r.end - r.start, false};
    if (run_over(now) && !running_.empty())
        return Expired{running_.front().id, now - running_.front().start, true};
    return std::nullopt;
}

std::optional<Duration> Deadlines::elapsed(TestId id, SteadyTime now) const {
    for (const Running& r : running_)
        if (r.id == id) return now - r.start;
    return std::nullopt;
}

}  // namespace zevatest::monitor
