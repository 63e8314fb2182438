// The monitor's mechanics: the test processes, their pipes, the poll loop
// and the signals. What the records mean and who is blamed for a death is
// decided in policy.cpp.
#include "monitor/monitor.hpp"

#include "base/error.hpp"
#include "base/io.hpp"
#include "base/noncopyable.hpp"
#include "base/prefault.hpp"
#include "monitor/crash.hpp"
#include "monitor/deadline.hpp"
#include "monitor/dump.hpp"
#include "monitor/ledger.hpp"
#include "monitor/test_process.hpp"
#include "monitor/policy.hpp"
#include "monitor/signals.hpp"
#include "monitor/watchdog.hpp"
#include "monitor/wire.hpp"
#include "rt/capture.hpp"
#include "rt/panic.hpp"
#include "rt/process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zevatest::monitor {

namespace {

// ---- when to monitor ----

// Why the monitor cannot fork a test process, or nothing when it can:
// "Threads:" and "TracerPid:" of /proc/self/status (fork copies only the
// calling thread, and a debugger follows the process it is attached to,
// not the test process).
std::optional<std::string> why_not_fork() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "/proc/self/status cannot be read";
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const auto field = [&](std::string_view key) -> long {
        const std::size_t at = text.find(key);
        if (at == std::string::npos) return -1;
        return std::strtol(text.c_str() + at + key.size(), nullptr, 10);
    };
    const long threads = field("\nThreads:");
    const long tracer = field("\nTracerPid:");
    if (threads != 1) return std::to_string(threads) + " threads were running when the tests started";
    if (tracer != 0) return "a debugger or tracer is attached";
    return std::nullopt;
}

void print_error(const std::string& text) { write_stderr("error: " + text + "\n"); }

struct ChildPipes {
    int events[2] = {-1, -1};
    int crash[2] = {-1, -1};
    int ack[2] = {-1, -1};  // only with output capture off

    void close_all() {
        for (int* p : {events, crash, ack})
            for (int i = 0; i < 2; ++i)
                if (p[i] >= 0) {
                    ::close(p[i]);
                    p[i] = -1;
                }
    }
};

// ---- the monitor's side ----

// Kills and reaps the test process unless it was reaped already. The test
// process leads a process group of its own: what its tests started is in
// it, and ends with it.
struct ChildGuard {
    pid_t pid = -1;
    ~ChildGuard() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        (void)reap();
    }
    // Kills the rest of the group while the unreaped process still holds
    // the group's id, then reaps it.
    int reap() {
        StopSignals::set_group(0);
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        ::kill(-pid, SIGKILL);
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        return st;
    }
};

// Ends test process `pid` and every process of its group.
void kill_group(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Reads what is there into `d`; false at end of file. `bytes`, when given,
// counts what was read.
bool pump(int fd, wire::Decoder& d, std::size_t* bytes = nullptr) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            d.feed(buf, static_cast<std::size_t>(n));
            if (bytes != nullptr) *bytes += static_cast<std::size_t>(n);
            if (static_cast<std::size_t>(n) < sizeof buf) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0;  // EAGAIN: open but empty
    }
}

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
            policy_.on_end(life.ending, std::move(life.crash), life.interrupted_by);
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
        std::optional<policy::Crash> crash;
        std::optional<std::string> fatal;  // the report of a fatal error of the harness
        int interrupted_by = 0;
        int stopped_by = 0;  // the signal that had stopped the process when the monitor ended it
        // ---- hard time limits ----
        std::optional<Deadlines::Expired> timed_out;  // the monitor ended the process for it
        std::optional<policy::Crash> dump;            // a dump record still being read
        std::size_t dumps = 0;                        // dump records read whole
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
        notify_(wire::failed_event(id, tests_[id].desc(), std::move(message), std::move(output), ran,
                                   opts_.time_options.has_value()));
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

    [[noreturn]] void child_main(const policy::Segment& seg, ChildPipes& pipes, Ledger& ledger,
                                 pid_t monitor_pid, const sigset_t& mask) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != monitor_pid) ::_exit(rt::kFailureStatus);
        (void)::setpgid(0, 0);
        // Only the test process's ends of its own pipes stay open: a test
        // that writes to a descriptor it does not own cannot reach the
        // monitor's.
        stop_.restore();
        stop_.close_fds();
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        ::close(pipes.events[0]);
        ::close(pipes.crash[0]);
        if (pipes.ack[1] >= 0) ::close(pipes.ack[1]);
        EventSink sink(pipes.events[1], pipes.ack[0], opts_.shows_passing_output(), ledger, seg.ids);
        try {
            // Captured output travels in the crash record; the flush to
            // standard output is for runs without a monitor.
            rt::take_hook();
            crash::install(pipes.crash[1], ledger);
            dump::install(pipes.crash[1]);
            RunPlan plan = seg.ids.size() == plan_.total() ? std::move(plan_) : select(seg.ids);
            TestOpts opts = opts_;
            if (seg.serial) opts.test_threads = 1;
            run_plan(opts, std::move(plan), [&](TestEvent e) { sink.add(e); });
            sink.done();
            end_test_process();
        } catch (const FatalError& e) {
            // Reported once, by the monitor, as the entry reports it in-process.
            const detail::Location& at = e.where();
            sink.fatal(rt::panic_report(at.file, at.line, at.col, e.message()));
            ::_exit(rt::kFailureStatus);
        } catch (...) {
            // Reported once, with its type and text, as the entry reports it.
            if (!rt::current_exception_is_foreign()) sink.fatal(rt::unexpected_exception_line());
            ::_exit(rt::kFailureStatus);
        }
    }

    Life run_child(const policy::Segment& seg, Ledger& ledger) {
        ChildPipes pipes;
        const bool sync = opts_.nocapture;
        if (::pipe2(pipes.events, O_CLOEXEC) != 0 || ::pipe2(pipes.crash, O_CLOEXEC) != 0 ||
            (sync && ::pipe2(pipes.ack, O_CLOEXEC) != 0)) {
            pipes.close_all();
            throw FatalError(std::string("failed to create a pipe for the test process: ") + std::strerror(errno));
        }
        // Whatever is buffered would otherwise be written twice.
        std::cout.flush();
        std::fflush(nullptr);

        ChildGuard child;
        {
            BlockStopSignals blocked;
            const pid_t monitor_pid = ::getpid();
            child.pid = ::fork();
            if (child.pid == 0) child_main(seg, pipes, ledger, monitor_pid, blocked.old);
            if (child.pid > 0) {
                (void)::setpgid(child.pid, child.pid);  // whichever of the two runs first
                StopSignals::set_group(child.pid);
            }
        }
        if (child.pid < 0) {
            pipes.close_all();
            throw FatalError(std::string("failed to start the test process: ") + std::strerror(errno));
        }
        ::close(pipes.events[1]);
        ::close(pipes.crash[1]);
        pipes.events[1] = pipes.crash[1] = -1;
        if (sync) {
            ::close(pipes.ack[0]);
            pipes.ack[0] = -1;
        }
        struct Closer {
            ChildPipes& p;
            ~Closer() { p.close_all(); }
        } closer{pipes};
        for (int fd : {pipes.events[0], pipes.crash[0]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        // Room for the records of a read window (best effort: the system
        // may cap a pipe's size).
        if (!sync) (void)::fcntl(pipes.events[0], F_SETPIPE_SZ, kEventsPipeSize);
        const FdCloser pidfd{open_pidfd(child.pid)};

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
            if (events_open) events_open = pump(pipes.events[0], events, &got);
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
        const auto handle_crash = [&] {
            while (std::optional<wire::Record> rec = crash.next()) handle_crash_record(*rec, life);
            if (crash.broken()) policy_.on_broken(crash.error());
        };
        // ---- hard time limits ----
        // Asks the live test process for the output of `id` (or of every
        // running test), gives it a moment to write it, then ends the
        // process group.
        const auto stop_child = [&](std::size_t id) {
            stopped_at_ = Clock::now();
            const std::size_t wanted = id == dump::kAllTests ? policy_.running().size() : 1;
            if (wanted > 0 && dump::request(child.pid, id)) {
                const auto give_up = Clock::now() + kDumpWait;
                while (life.dumps < wanted && crash_open && !policy_.broken()) {
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - Clock::now()).count();
                    if (left <= 0) break;
                    pollfd p[2] = {{pipes.crash[0], POLLIN, 0}, {events_open ? pipes.events[0] : -1, POLLIN, 0}};
                    if (::poll(p, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
                    if (p[0].revents != 0) {
                        crash_open = pump(pipes.crash[0], crash);
                        handle_crash();
                    }
                    if (p[1].revents != 0) take_events();
                }
            }
            kill_group(child.pid);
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
            pollfd fds[4] = {{read_events ? pipes.events[0] : -1, POLLIN, 0},
                             {crash_open ? pipes.crash[0] : -1, POLLIN, 0},
                             {pidfd.fd, POLLIN, 0},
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
            if (fds[1].revents != 0) {
                crash_open = pump(pipes.crash[0], crash);
                handle_crash();
            }
            // A test process that cannot be trusted any more is stopped.
            if (policy_.broken() || life.fatal) ::kill(child.pid, SIGKILL);
            const bool exited = pidfd.fd >= 0 ? fds[2].revents != 0 : (!events_open && !crash_open);
            if (exited) break;
            if (end_by && Clock::now() >= *end_by) {
                // Every result is in; what keeps the process (a thread left
                // behind holding a lock it needs to end) cannot hold the run.
                kill_group(child.pid);
                policy_.on_hung_after_run("the test process did not end within " +
                                          format_seconds(std::chrono::duration_cast<Duration>(kEndGrace)) +
                                          " s of its last test (a thread left behind may hold what it needs to end)");
                break;
            }
            // ---- hard time limits (checked after the records that arrived) ----
            if (const std::optional<Deadlines::Expired> late = deadlines_.expired(Clock::now())) {
                // A test process that a signal stopped is not slow: what
                // stopped it is the cause, charged as a death.
                if (const int sig = stopped_by(child.pid)) {
                    life.stopped_by = sig;
                    kill_group(child.pid);
                    break;
                }
                stop_child(late->whole_run ? dump::kAllTests : late->id);
                life.timed_out = late;
                break;
            }
        }
        if (life.interrupted_by == 0) life.interrupted_by = stop_signal_after_exit(child.pid);
        const int status = child.reap();
        life.ending = WIFSIGNALED(status) ? policy::Ending{true, WTERMSIG(status), life.stopped_by}
                                          : policy::Ending{false, WEXITSTATUS(status), 0};
        // Whatever the process wrote before it ended is in the pipes now.
        take_events();
        if (events.pending() > 0) policy_.on_broken("a record cut off at the end of the stream");
        if (crash_open) pump(pipes.crash[0], crash);
        handle_crash();
        if (life.timed_out) report_timed_out(*life.timed_out);
        return life;
    }

    // The signal that stopped test process `pid`, 0 when it is not stopped.
    static int stopped_by(pid_t pid) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOHANG | WNOWAIT) != 0) return 0;
        return info.si_pid == pid && info.si_code == CLD_STOPPED ? info.si_status : 0;
    }

    // A terminal's Ctrl-C signals the monitor and the test process
    // together; the test process may die of it before the monitor's
    // handler has run. A test process killed by SIGINT or SIGTERM gives the
    // monitor's own signal a moment to arrive.
    int stop_signal_after_exit(pid_t pid) {
        if (const int sig = stop_.take()) return sig;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) return 0;
        if (info.si_code != CLD_KILLED ||
            (info.si_status != SIGINT && info.si_status != SIGTERM && info.si_status != SIGHUP))
            return 0;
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
            notify_(wire::completed_event(std::move(rec.completed), tests_[id].desc()));
            break;
        }
        case wire::Tag::Done:
            policy_.on_done();
            life.done = !policy_.broken();
            break;
        case wire::Tag::Fatal: life.fatal = std::move(rec.name); break;
        default: policy_.on_broken("a crash record on the event pipe"); break;
        }
    }

    void handle_crash_record(wire::Record& rec, Life& life) {
        if (handle_dump_record(rec, life)) return;
        switch (rec.tag) {
        case wire::Tag::CrashBegin:
            if (life.crash) return policy_.on_broken("a second crash record");
            life.crash = policy::Crash{rec.test_id, rec.cause, rec.number, {}, false};
            break;
        case wire::Tag::CrashOutput:
            if (!life.crash || life.crash->complete) return policy_.on_broken("crash output outside a crash record");
            life.crash->output += rec.bytes;
            break;
        case wire::Tag::CrashEnd:
            if (!life.crash || life.crash->complete) return policy_.on_broken("a crash record ended twice");
            life.crash->complete = true;
            break;
        default: policy_.on_broken("an event record on the crash pipe"); break;
        }
    }

    // ---- hard time limits ----

    // A dump record (the output of a test the monitor asked about) is read
    // here, apart from crash records; true when `rec` belonged to one.
    bool handle_dump_record(wire::Record& rec, Life& life) {
        if (rec.tag == wire::Tag::CrashBegin && rec.cause == wire::Cause::Dump) {
            life.dump = policy::Crash{rec.test_id, rec.cause, rec.number, {}, false};
            return true;
        }
        if (!life.dump) return false;
        if (rec.tag == wire::Tag::CrashOutput) {
            life.dump->output += rec.bytes;
        } else if (rec.tag == wire::Tag::CrashEnd) {
            policy_.on_dump(life.dump->test_id, std::move(life.dump->output));
            life.dump.reset();
            ++life.dumps;
        } else {
            policy_.on_broken("a crash record inside a dump record");
        }
        return true;
    }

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
    static constexpr int kEventsPipeSize = 1 << 20;

    const TestOpts& opts_;
    const NotifyFn& notify_;
    RunPlan plan_;
    std::vector<TestState> tests_;
    StopSignals stop_;
    policy::Policy policy_;
    Deadlines deadlines_{opts_.hard_limits.run ? std::optional<SteadyTime>(Clock::now() + *opts_.hard_limits.run)
                                               : std::nullopt};
    std::optional<SteadyTime> stopped_at_;  // when the monitor stopped the current test process
};

}  // namespace

RunEnd run_tests(const TestOpts& opts, TestList list, const NotifyFn& notify) {
    const std::optional<std::string> cannot = opts.monitor ? why_not_fork() : std::nullopt;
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
