// The monitor's mechanics: the test processes, their pipes, the poll loop
// and the signals. What the records mean and who is blamed for a death is
// decided in policy.cpp.
#include "monitor/monitor.hpp"

#include "base/error.hpp"
#include "base/io.hpp"
#include "base/prefault.hpp"
#include "monitor/child.hpp"
#include "monitor/crash.hpp"
#include "monitor/deadline.hpp"
#include "monitor/dump.hpp"
#include "monitor/ledger.hpp"
#include "monitor/policy.hpp"
#include "monitor/signals.hpp"
#include "monitor/symbolize.hpp"
#include "monitor/test_process.hpp"
#include "monitor/watchdog.hpp"
#include "monitor/wire.hpp"
#include "rt/capture_peek.hpp"
#include "rt/process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zevatest::monitor {

namespace {

void print_error(const std::string& text) { write_stderr("error: " + text + "\n"); }

class Monitor : policy::Policy::Out {
public:
    Monitor(const TestOpts& opts, const NotifyFn& notify, RunPlan plan)
        : opts_(opts), notify_(notify), plan_(std::move(plan)), policy_(plan_order(), opts.fail_fast, *this) {
        std::size_t n = 0;
        for (const auto* part : {&plan_.tests, &plan_.benches})
            for (const RunPlan::Entry& e : *part) n = std::max(n, e.first + 1);
        tests_.resize(n);
        for (const auto* part : {&plan_.tests, &plan_.benches})
            for (const RunPlan::Entry& e : *part) tests_[e.first] = TestState{&e, part == &plan_.benches};
    }

    RunEnd run() {
        notify_(wire::filtered_out_event(plan_.filtered_out));
        notify_(wire::planned_event(plan_.total(), plan_.shuffle_seed));
        while (std::optional<policy::Segment> seg = policy_.next()) {
            // Read by the policy until the end of on_end.
            Ledger ledger(seg->ids.size());
            policy_.watch(ledger);
            const Life life = run_child(*seg, ledger);
            // Without the monitor the process would have ended here: the
            // premature-exit marker stays, whatever the rest of the run does.
            if (!life.done) rt::remove_file_at_exit({});
            if (life.fatal) rt::exit_reporting(*life.fatal);
            policy_.on_end(life.ending, life.interrupted_by);
        }
        RunEnd end = policy_.end();
        for (TestId id : policy_.not_run()) end.not_run.push_back(tests_[id].desc());
        return end;
    }

private:
    struct TestState {
        const RunPlan::Entry* entry = nullptr;
        bool bench = false;              // in the plan's benchmarks
        bool timeout_announced = false;  // Timeout forwarded

        const TestDesc& desc() const { return entry->second.desc; }
    };

    // What the mechanics saw of one test process.
    struct Life {
        bool done = false;
        policy::Ending ending;
        std::optional<std::string> fatal;  // the report of a fatal error of the harness
        int interrupted_by = 0;
        int stopped_by = 0;  // the signal that had stopped the process when the monitor ended it
        std::optional<Deadlines::Expired> timed_out;  // the monitor ended the process for it
    };

    // ---- policy::Policy::Out ----
    void starting(TestId id) override { notify_(wire::starting_event(tests_[id].desc())); }
    void recovered(TestId id, Mark mark) override {
        notify_(wire::recovered_event(id, tests_[id].desc(), mark == Mark::Ignored));
    }
    void failed(TestId id, std::string message, std::string output) override {
        // A test the monitor stopped (time limit, signal) ran until then.
        const Duration ran =
            stopped_at_ ? deadlines_.elapsed(id, *stopped_at_).value_or(Duration::zero()) : Duration::zero();
        notify_(wire::failed_event(id, tests_[id].desc(), std::move(message), symbolizer_.symbolize(std::move(output)),
                                   ran, opts_.time_options.has_value()));
    }
    void error(std::string line) override { print_error(line); }
    std::string name(TestId id) const override { return std::string(tests_[id].desc().name.as_slice()); }

    // The plan's entries of `ids` (in the plan's order), copied. Reading
    // only those and writing only the copy matters: the plan's pages are
    // shared with the monitor after fork, every page written is a page
    // copied, and with many tests even reading all of them shows.
    RunPlan select(const std::vector<TestId>& ids) const {
        RunPlan out;
        out.filtered_out = plan_.filtered_out;
        out.shuffle_seed = plan_.shuffle_seed;
        out.tests.reserve(ids.size());
        prefault(out.tests.data(), ids.size() * sizeof(RunPlan::Entry));
        for (TestId id : ids) (tests_[id].bench ? out.benches : out.tests).push_back(*tests_[id].entry);
        return out;
    }

    std::vector<TestId> plan_order() const {
        std::vector<TestId> ids;
        ids.reserve(plan_.total());
        for (const auto* part : {&plan_.tests, &plan_.benches})
            for (const RunPlan::Entry& e : *part) ids.push_back(e.first);
        return ids;
    }

    // The test process, right after the fork: in a process group of its
    // own, holding only its own descriptors, with the signal handling the
    // program had.
    [[noreturn]] void child_main(const policy::Segment& seg, child::Pipes& pipes, Ledger& ledger, pid_t monitor_pid,
                                 const sigset_t& mask) {
        (void)::setpgid(0, 0);
        if (!end_with_monitor(monitor_pid)) ::_exit(rt::kFailureStatus);
        // A test that writes to a descriptor it does not own cannot reach
        // the monitor's.
        stop_.restore();
        stop_.close_fds();
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        pipes.keep_test_process_ends();
        TestOpts opts = opts_;
        if (seg.serial) opts.test_threads = 1;
        run_test_process({pipes.events[1], pipes.crash[1], pipes.ack[0]}, ledger, seg.ids, opts,
                         [&] { return seg.ids.size() == plan_.total() ? std::move(plan_) : select(seg.ids); });
    }

    Life run_child(const policy::Segment& seg, Ledger& ledger) {
        const bool sync = opts_.nocapture;
        child::Pipes pipes(sync);
        // Whatever is buffered would otherwise be written twice.
        std::cout.flush();
        std::fflush(nullptr);

        child::Process child;
        {
            BlockStopSignals blocked;
            const pid_t monitor_pid = ::getpid();
            const pid_t pid = ::fork();
            if (pid == 0) child_main(seg, pipes, ledger, monitor_pid, blocked.old);
            if (pid < 0) throw FatalError(std::string("failed to start the test process: ") + std::strerror(errno));
            child.adopt(pid);
        }
        pipes.keep_monitor_ends();

        Life life;
        deadlines_.clear();
        stopped_at_.reset();
        wire::Decoder events;
        wire::Decoder crash;
        bool events_open = true;
        bool crash_open = true;
        bool ack_open = sync;

        // Reads what the event pipe holds and handles it; returns the bytes
        // read. The start count is read first: every record written before
        // those starts is then in the pipe, and the starts the records did
        // not carry are announced after them, in the order they happened.
        const auto take_events = [&] {
            const std::uint64_t started = ledger.started();
            std::size_t got = 0;
            if (events_open) events_open = child::pump(pipes.events[0], events, &got);
            // What the records of one read print goes out in one write
            // (this loop is the only writer of the run's lines).
            StdoutBatch out;
            while (!policy_.broken()) {
                std::optional<wire::Record> rec = events.next();
                if (!rec) break;
                handle_event(*rec, life);
                if (ack_open && rec->tag != wire::Tag::Done) {
                    out.flush();
                    // The test process may be gone: then there is no one to wake.
                    const char b = 1;
                    ack_open = write_all_fd(pipes.ack[1], &b, 1);
                }
            }
            // Also when the stream broke: the tests that had started are
            // the ones that can have written what broke it.
            announce_starts(started);
            if (events.broken()) policy_.on_broken(events.error());
            out.flush();
            return got;
        };
        const auto take_crash = [&] {
            if (crash_open) crash_open = child::pump(pipes.crash[0], crash);
            while (std::optional<wire::Record> rec = crash.next()) policy_.on_crash_record(std::move(*rec));
            if (crash.broken()) policy_.on_broken(crash.error());
        };
        // Asks the live test process for the output of `id` (or of every
        // running test), gives it a moment to write it, then ends the
        // process group. A process the terminal stopped is continued to
        // answer: the test that used the terminal stops it again at once.
        // One stopped by SIGSTOP is not, since its tests would run on.
        const auto stop_child = [&](std::size_t id) {
            stopped_at_ = Clock::now();
            const std::size_t wanted = id == dump::kAllTests ? policy_.running().size() : 1;
            const int stop = child.stopped_by();
            const bool can_answer = stop == 0 || stop == SIGTTIN || stop == SIGTTOU;
            if (wanted > 0 && can_answer && dump::request(child.pid(), id)) {
                const auto give_up = Clock::now() + kDumpWait;
                while (policy_.dumps_read() < wanted && crash_open && !policy_.broken()) {
                    // Stopped again before every thread had answered: the
                    // request waits in those threads for the next go.
                    if (stop != 0 && child.stopped_by() != 0) child.continue_group();
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - Clock::now()).count();
                    if (left <= 0) break;
                    pollfd p[2] = {{pipes.crash[0], POLLIN, 0}, {events_open ? pipes.events[0] : -1, POLLIN, 0}};
                    const int wait_ms = static_cast<int>(stop != 0 ? std::min<decltype(left)>(left, 10) : left);
                    if (::poll(p, 2, wait_ms) < 0 && errno != EINTR) break;
                    if (p[0].revents != 0) take_crash();
                    if (p[1].revents != 0) take_events();
                }
            }
            // A stopped process cannot answer: what its running tests had
            // written is read from its memory instead.
            if (!can_answer)
                for (rt::PeekedOutput& peeked : rt::peek_running_outputs(child.pid()))
                    policy_.on_peeked_output(peeked.test_id, std::move(peeked.bytes));
            child.kill_group();
        };
        // A test process a signal stopped is not slow: what stopped it is
        // the cause, charged as a death, with the output of the tests.
        const auto end_stopped = [&](int sig) {
            life.stopped_by = sig;
            stop_child(dump::kAllTests);
        };

        // The test process writes each record as it happens; the monitor
        // reads them at most once a window (kEventsWindow), so that a run of
        // short tests costs it a wake-up a window, not one a record. Starts
        // come with no record of their own: while the pipe is quiet, the
        // monitor still looks, once a window at first, then less often the
        // longer nothing happens (up to kQuietWake). With output capture
        // off every record waits for the monitor: no window.
        std::optional<SteadyTime> events_read_at;
        Clock::duration quiet_wake = kEventsWindow;
        std::optional<SteadyTime> end_by;  // after Done: when to stop waiting for the process to end
        for (;;) {
            const bool in_window = !sync && events_read_at && Clock::now() < *events_read_at;
            const bool read_events = events_open && !in_window;
            std::optional<SteadyTime> wake;
            if (events_open && !sync) wake = in_window ? *events_read_at : Clock::now() + quiet_wake;
            if (life.done && !end_by) end_by = Clock::now() + kEndGrace;
            if (end_by && (!wake || *end_by < *wake)) wake = end_by;
            // A test that uses the terminal stops the process (SIGTTIN):
            // looked for while tests run.
            if (!wake && !policy_.running().empty()) wake = Clock::now() + kQuietWake;
            pollfd fds[4] = {{read_events ? pipes.events[0] : -1, POLLIN, 0},
                             {crash_open ? pipes.crash[0] : -1, POLLIN, 0},
                             {child.exit_fd(), POLLIN, 0},
                             {stop_.fd(), POLLIN, 0}};
            const int polled = ::poll(fds, 4, poll_timeout_ms(wake));
            // Time spent stopped (Ctrl-Z) is no test's.
            if (const auto away = StopSignals::take_suspended(); away.count() > 0)
                deadlines_.suspended(std::chrono::duration_cast<Duration>(away));
            if (polled < 0) {
                if (errno == EINTR) continue;
                throw FatalError(std::string("poll failed in the monitor: ") + std::strerror(errno));
            }
            if (fds[3].revents != 0) {
                if (const int sig = stop_.take()) {
                    take_events();
                    stop_child(dump::kAllTests);
                    life.interrupted_by = sig;
                    break;
                }
            }
            if (read_events) {
                const std::size_t starts_before = policy_.started();
                const std::size_t got = take_events();
                const bool quiet = got == 0 && policy_.started() == starts_before;
                quiet_wake = quiet ? std::min<Clock::duration>(2 * quiet_wake, kQuietWake) : kEventsWindow;
                // A window's worth of small records waits for the next
                // window; a stream of big ones (a failing test's long
                // output) is read as fast as it comes.
                events_read_at = got > 0 && got < kEventsBulk
                                     ? std::optional<SteadyTime>(Clock::now() + kEventsWindow)
                                     : std::nullopt;
            }
            if (fds[1].revents != 0) take_crash();
            // A test process that cannot be trusted any more is stopped.
            if (policy_.broken() || life.fatal) ::kill(child.pid(), SIGKILL);
            const bool exited = child.exit_fd() >= 0 ? fds[2].revents != 0 : (!events_open && !crash_open);
            if (exited) break;
            if (const int sig = child.stopped_by(); sig == SIGTTIN || sig == SIGTTOU) {
                end_stopped(sig);
                break;
            }
            if (end_by && Clock::now() >= *end_by) {
                // Every result is in; what keeps the process (a thread left
                // behind holding a lock it needs to end) cannot hold the run.
                child.kill_group();
                policy_.on_hung_after_run("the test process did not end within " +
                                          format_seconds(std::chrono::duration_cast<Duration>(kEndGrace)) +
                                          " s of its last test (a thread left behind may hold what it needs to end)");
                break;
            }
            // ---- hard time limits (checked after the records that arrived) ----
            if (const std::optional<Deadlines::Expired> late = deadlines_.expired(Clock::now())) {
                if (const int sig = child.stopped_by()) {
                    end_stopped(sig);
                    break;
                }
                stop_child(late->whole_run ? dump::kAllTests : late->id);
                life.timed_out = late;
                break;
            }
        }
        if (life.interrupted_by == 0) life.interrupted_by = stop_signal_after_exit(child);
        const int status = child.reap();
        life.ending = WIFSIGNALED(status) ? policy::Ending{true, WTERMSIG(status), life.stopped_by}
                                          : policy::Ending{false, WEXITSTATUS(status), 0};
        // Whatever the process wrote before it ended is in the pipes now.
        take_events();
        if (events.pending() > 0) policy_.on_broken("a record cut off at the end of the stream");
        take_crash();
        if (life.timed_out) report_timed_out(*life.timed_out);
        return life;
    }

    // A terminal's Ctrl-C signals the monitor and the test process
    // together; the test process may die of it before the monitor's
    // handler has run. A test process killed by SIGINT or SIGTERM gives the
    // monitor's own signal a moment to arrive.
    int stop_signal_after_exit(const child::Process& child) {
        if (const int sig = stop_.take()) return sig;
        const int killed_by = child.killed_by();
        if (killed_by != SIGINT && killed_by != SIGTERM && killed_by != SIGHUP) return 0;
        pollfd p{stop_.fd(), POLLIN, 0};
        while (::poll(&p, 1, 200) < 0 && errno == EINTR) {
        }
        return stop_.take();
    }

    // The tests the test process has started, up to `count`, in the order
    // they start. A count past the plan breaks the stream (policy).
    // Also after the stream broke: the count is the ledger's.
    void announce_starts(std::uint64_t count) {
        while (policy_.started() < count) {
            const std::optional<TestId> id = policy_.on_starting();
            if (!id) break;
            deadlines_.started(*id, test_limit(tests_[*id].desc(), opts_.hard_limits), Clock::now());
        }
    }

    void handle_event(wire::Record& rec, Life& life) {
        switch (rec.tag) {
        case wire::Tag::Starting: announce_starts(rec.starts); break;
        case wire::Tag::Timeout:
            for (TestId id : policy_.running()) {
                TestState& t = tests_[id];
                if (t.desc().name.as_slice() != rec.name) continue;
                if (!t.timeout_announced) {
                    t.timeout_announced = true;
                    notify_(wire::timeout_event(t.desc()));
                }
                break;
            }
            break;
        case wire::Tag::Completed: {
            const TestId id = wire::completed_id(rec.completed);
            if (!policy_.on_completed(id, wire::completed_failed(rec.completed))) break;
            deadlines_.ended(id);
            // What its Output records brought goes before the rest, unless
            // nothing shows a passing test's output.
            std::string& output = rec.completed.captured_output;
            if (std::holds_alternative<result::Passed>(rec.completed.result) && !opts_.shows_passing_output())
                policy_.drop_output(id);
            else
                output = policy_.take_output(id, std::move(output));
            notify_(wire::completed_event(std::move(rec.completed), tests_[id].desc()));
            break;
        }
        case wire::Tag::Output: policy_.on_output(rec.test_id, std::move(rec.bytes)); break;
        case wire::Tag::Done:
            policy_.on_done();
            life.done = !policy_.broken();
            break;
        case wire::Tag::Fatal: life.fatal = std::move(rec.name); break;
        default: policy_.on_broken("a crash record on the event pipe"); break;
        }
    }

    // ---- hard time limits ----

    void report_timed_out(const Deadlines::Expired& late) {
        if (!late.whole_run) {
            policy_.on_timed_out(late.id, "timed out after " + format_seconds(late.limit) + " s");
            return;
        }
        const std::string bazel = format_seconds(opts_.hard_limits.bazel.value_or(Duration::zero()));
        const std::vector<TestId> running = policy_.running();
        for (TestId id : running) {
            const Duration ran = deadlines_.elapsed(id, *stopped_at_).value_or(Duration::zero());
            policy_.on_timed_out(id, "timed out after " + format_seconds(ran) +
                                         " s, when the run had to end before Bazel's TEST_TIMEOUT of " + bazel + " s");
        }
        policy_.on_run_out_of_time("the run stopped before Bazel's TEST_TIMEOUT of " + bazel + " s");
    }

    // Milliseconds until the next hard limit runs out, -1 for none.
    // Until the next hard limit or `wake`, whichever comes first; -1: none.
    int poll_timeout_ms(std::optional<SteadyTime> wake) const {
        std::optional<SteadyTime> next = deadlines_.next();
        if (wake && (!next || *wake < *next)) next = wake;
        if (!next) return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
        return static_cast<int>(std::clamp<decltype(left)>(left, 0, 24 * 3600 * 1000));
    }

    using Clock = std::chrono::steady_clock;
    static constexpr auto kDumpWait = std::chrono::milliseconds(500);
    // How long a test process may take to end after its last result:
    // flushing, writing coverage data, LeakSanitizer's check.
    static constexpr auto kEndGrace = std::chrono::seconds(10);
    static constexpr auto kEventsWindow = std::chrono::milliseconds(10);
    static constexpr auto kQuietWake = std::chrono::milliseconds(160);
    static constexpr std::size_t kEventsBulk = 64 * 1024;

    const TestOpts& opts_;
    const NotifyFn& notify_;
    RunPlan plan_;
    std::vector<TestState> tests_;
    StopSignals stop_;
    policy::Policy policy_;
    Symbolizer symbolizer_;  // the backtraces of the failures it reports
    Deadlines deadlines_{opts_.hard_limits.run ? std::optional<SteadyTime>(Clock::now() + *opts_.hard_limits.run)
                                               : std::nullopt};
    std::optional<SteadyTime> stopped_at_;  // when the monitor stopped the current test process
};

}  // namespace

RunEnd run_tests(const TestOpts& opts, TestList list, const NotifyFn& notify) {
    const std::optional<std::string> cannot = opts.monitor ? child::why_not_fork() : std::nullopt;
    if (!opts.monitor || cannot) {
        if (cannot)
            write_stderr("warning: running the tests without the monitor (" + *cannot +
                         "): a test that crashes or exits ends the run\n");
        // As under the monitor, what one event prints goes out in one write.
        const NotifyFn batched = [&](TestEvent e) {
            StdoutBatch out;
            notify(std::move(e));
            out.flush();
        };
        RunPlan plan = plan_run(opts, std::move(list));
        batched(wire::filtered_out_event(plan.filtered_out));
        batched(wire::planned_event(plan.total(), plan.shuffle_seed));
        std::vector<std::string> names;
        for (const auto* part : {&plan.tests, &plan.benches})
            for (const RunPlan::Entry& e : *part) {
                if (names.size() <= e.first) names.resize(e.first + 1);
                names[e.first] = e.second.desc.name.as_slice();
            }
        const crash::ExitGuard guard(std::move(names));
        Watchdog watchdog(opts.hard_limits);
        run_plan(opts, std::move(plan), [&](TestEvent e) {
            watchdog.see(e);
            batched(std::move(e));
        });
        return {};
    }
    return Monitor(opts, notify, plan_run(opts, std::move(list))).run();
}

void finish(const RunEnd& end) {
    const int sig = end.interrupted_by;
    if (sig == 0) return;
    std::cout.flush();
    std::fflush(nullptr);
    rt::raise_default(sig);
    ::_exit(rt::kFailureStatus);
}

}  // namespace zevatest::monitor
