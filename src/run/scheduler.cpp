// The run scheduler.
#include "run/scheduler.hpp"

#include "base/prefault.hpp"
#include "run/shuffle.hpp"
#include "rt/capture.hpp"
#include "rt/channel.hpp"
#include "rt/process.hpp"
#include "run/run_test.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace zevatest {

namespace {

using Clock = std::chrono::steady_clock;
using Entry = RunPlan::Entry;

// The tests that survived filtering; identities are 0, 1, 2, ... in
// filtered order across tests and benchmarks together.
struct FilteredTests {
    std::vector<Entry> tests;
    std::vector<Entry> benches;
    TestId next_id = 0;

    void add_test(TestDescAndFn t) { tests.emplace_back(next_id++, std::move(t)); }
    void add_bench(TestDescAndFn t) { benches.emplace_back(next_id++, std::move(t)); }
    std::size_t total_len() const { return tests.size() + benches.size(); }
};

struct TimeoutEntry {
    TestId id;
    TestDesc desc;
    Clock::time_point deadline;
};

// Running tests of the concurrent loop, indexed by id (ids are dense).
struct RunningSlot {
    bool running = false;
    RunningTest test;
};

// Closes the channel when the run ends in any way, so workers still running
// drop their records instead of queueing them for nobody.
struct CloseOnExit {
    rt::ChannelRef<CompletedTest> ch;
    ~CloseOnExit() { ch->close(); }
};

// The test of a plan entry, for its run. The description is copied, not
// moved: moving a name writes to the entry even when there is nothing to
// take, and a forked child running the plan would then copy every page of
// it on write. The body is moved (a static body leaves nothing behind).
TestDescAndFn take_test(Entry& e) { return TestDescAndFn{e.second.desc, std::move(e.second.body)}; }

bool ends_run(const TestOpts& opts, const CompletedTest& c) { return opts.fail_fast && is_failure(c.result); }

std::optional<Clock::duration> calc_timeout(const std::deque<TimeoutEntry>& timeouts) {
    if (timeouts.empty()) return std::nullopt;
    const auto now = Clock::now();
    const auto deadline = timeouts.front().deadline;
    return deadline > now ? deadline - now : Clock::duration::zero();
}

std::vector<TestDesc> get_timed_out_tests(const std::vector<RunningSlot>& running, std::deque<TimeoutEntry>& timeouts) {
    const auto now = Clock::now();
    std::vector<TestDesc> out;
    while (!timeouts.empty() && timeouts.front().deadline <= now) {
        if (running[timeouts.front().id].running) out.push_back(std::move(timeouts.front().desc));
        timeouts.pop_front();
    }
    return out;
}

class Scheduler {
public:
    Scheduler(const TestOpts& opts, const NotifyFn& notify, SchedulerClock clock)
        : opts_(opts), notify_(notify), clock_(std::move(clock)), tx_(std::make_shared<rt::Channel<CompletedTest>>()) {}

    void run(RunPlan plan) {
        CloseOnExit close_on_exit{tx_};
        const std::size_t concurrency = std::max<std::size_t>(1, opts_.test_threads.value_or(1));
        std::size_t id_count = 0;
        for (const auto* part : {&plan.tests, &plan.benches})
            for (const Entry& e : *part) id_count = std::max(id_count, e.first + 1);

        force_ignore_ = !opts_.tests_enabled;
        const bool finished = concurrency == 1 ? run_serial(plan.tests) : run_concurrent(plan.tests, concurrency, id_count);
        if (!finished) return;
        if (opts_.run_benchmarks) run_benches(plan.benches);
    }

private:
    // Waits for a record at most `limit` (for ever without one); tells
    // on_idle when the wait has lasted idle_after.
    std::optional<CompletedTest> receive_within(std::optional<Clock::duration> limit) {
        if (clock_.on_idle) {
            const Clock::duration grace = limit ? std::min(*limit, clock_.idle_after) : clock_.idle_after;
            if (auto c = tx_->recv_timeout(grace)) return c;
            clock_.on_idle();
            if (limit) {
                if (*limit <= grace) return std::nullopt;
                *limit -= grace;
            }
        }
        if (limit) return tx_->recv_timeout(*limit);
        return tx_->recv();
    }
    CompletedTest receive() { return std::move(*receive_within(std::nullopt)); }

    void report(CompletedTest c) {
        notify_(std::move(c));
        rt::result_reported();
    }

    // Runs one test or benchmark with nothing else running.
    CompletedTest run_alone(TestId id, TestDescAndFn test, bool force_ignore) {
        notify_(event::Starting{test.desc});
        rt::result_pending();
        RunningTest running{run_test(opts_, force_ignore, id, std::move(test), tx_)};
        CompletedTest c = receive();
        std::move(running).join(c);
        return c;
    }

    // Returns false when fail-fast ended the run.
    bool run_serial(std::vector<Entry>& tests) {
        for (Entry& entry : tests) {
            CompletedTest c = run_alone(entry.first, take_test(entry), force_ignore_);
            const bool stop = ends_run(opts_, c);
            report(std::move(c));
            if (stop) return false;
        }
        return true;
    }

    bool run_concurrent(std::vector<Entry>& tests, std::size_t concurrency, std::size_t id_count) {
        std::vector<RunningSlot> running(id_count);
        std::deque<TimeoutEntry> timeouts;
        std::size_t pending = 0;
        std::size_t next = 0;
        while (pending > 0 || next < tests.size()) {
            while (pending < concurrency && next < tests.size()) {
                Entry& entry = tests[next++];
                const TestId id = entry.first;
                const auto deadline = Clock::now() + clock_.warn_after;
                notify_(event::Starting{entry.second.desc});
                rt::result_pending();
                TestDesc timeout_desc = entry.second.desc;
                RunningSlot& slot = running[id];
                slot.test.join_handle = run_test(opts_, force_ignore_, id, take_test(entry), tx_);
                slot.running = true;
                timeouts.push_back(TimeoutEntry{id, std::move(timeout_desc), deadline});
                ++pending;
            }

            std::optional<CompletedTest> received;
            while (!received) {
                if (timeouts.empty()) {
                    received.emplace(receive());
                    break;
                }
                received = receive_within(*calc_timeout(timeouts));
                for (TestDesc& d : get_timed_out_tests(running, timeouts))
                    notify_(event::Timeout{std::move(d)});
            }
            CompletedTest& c = *received;

            ZEVA_INVARIANT(c.id < running.size() && running[c.id].running);
            RunningSlot& slot = running[c.id];
            slot.running = false;
            std::move(slot.test).join(c);
            // Entries of completed tests at the front would only cause
            // wake-ups that warn nobody; drop them now.
            while (!timeouts.empty() && !running[timeouts.front().id].running) timeouts.pop_front();

            const bool stop = ends_run(opts_, c);
            report(std::move(c));
            --pending;
            if (stop) return false;
        }
        return true;
    }

    void run_benches(std::vector<Entry>& benches) {
        for (Entry& entry : benches) report(run_alone(entry.first, take_test(entry), false));
    }

    const TestOpts& opts_;
    const NotifyFn& notify_;
    SchedulerClock clock_;
    rt::ChannelRef<CompletedTest> tx_;
    bool force_ignore_ = false;
};

}  // namespace

void RunningTest::join(CompletedTest& completed) && {
    if (!join_handle) return;
    const bool panicked = join_handle->join();
    join_handle.reset();
    if (panicked && std::holds_alternative<result::Passed>(completed.result))
        completed.result = result::FailedWithMessage{"panicked after reporting success"};
}

RunPlan plan_run(const TestOpts& opts, TestList list) {
    const std::size_t input_count = list.tests.size();
    std::vector<TestDescAndFn> filtered = filter_tests(opts, std::move(list));
    if (!opts.run_benchmarks) filtered = convert_benchmarks_to_tests(std::move(filtered));

    FilteredTests ft;
    ft.tests.reserve(filtered.size());
    prefault(ft.tests.data(), filtered.size() * sizeof(Entry));
    for (TestDescAndFn& t : filtered) {
        t.desc.name = std::move(t.desc.name).with_padding(t.body.padding());
        if (t.body.is_bench()) {
            ft.add_bench(std::move(t));
        } else {
            ft.add_test(std::move(t));
        }
    }
    // Give the memory back now: with many tests it is megabytes that
    // would otherwise stay allocated for the whole run.
    std::vector<TestDescAndFn>().swap(filtered);

    RunPlan plan;
    plan.filtered_out = input_count - ft.total_len();
    plan.shuffle_seed = get_shuffle_seed(opts);
    if (plan.shuffle_seed) shuffle_tests(*plan.shuffle_seed, ft.tests);
    plan.tests = std::move(ft.tests);
    plan.benches = std::move(ft.benches);
    return plan;
}

void run_plan(const TestOpts& opts, RunPlan plan, const NotifyFn& notify, SchedulerClock clock) {
    rt::install_stream_routing();
    Scheduler(opts, notify, std::move(clock)).run(std::move(plan));
}

void run_tests(const TestOpts& opts, TestList list, const NotifyFn& notify, SchedulerClock clock) {
    RunPlan plan = plan_run(opts, std::move(list));
    notify(event::FilteredOut{plan.filtered_out});
    notify(event::Planned{plan.total(), plan.shuffle_seed});
    run_plan(opts, std::move(plan), notify, std::move(clock));
}

}  // namespace zevatest
