// The monitor process and the test processes it starts.
#include "monitor/monitor.hpp"

#include "base/error.hpp"
#include "base/io.hpp"
#include "base/noncopyable.hpp"
#include "base/prefault.hpp"
#include "monitor/crash.hpp"
#include "monitor/deadline.hpp"
#include "monitor/dump.hpp"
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
#include <deque>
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

using Clock = std::chrono::steady_clock;

// ---- when to monitor ----

// "Threads:" and "TracerPid:" of /proc/self/status: fork copies only the
// calling thread, and a debugger follows the process it is attached to,
// not the test process.
bool process_can_fork() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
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
    return field("\nThreads:") == 1 && field("\nTracerPid:") == 0;
}

bool monitor_wanted() {
    const char* v = std::getenv("ZEVA_TEST_MONITOR");
    if (v != nullptr && std::string_view(v) == "0") return false;
    return process_can_fork();
}

std::string signal_name(int sig) {
    static constexpr struct {
        int sig;
        const char* name;
    } kNames[] = {{SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
                  {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
                  {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
                  {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGXCPU, "SIGXCPU"},
                  {SIGXFSZ, "SIGXFSZ"}, {SIGSYS, "SIGSYS"}};
    for (const auto& n : kNames)
        if (n.sig == sig) return n.name;
    return "signal " + std::to_string(sig);
}

std::string signal_text(int sig) { return signal_name(sig) + " (signal " + std::to_string(sig) + ")"; }

void print_error(const std::string& text) {
    write_stderr("error: " + text + "\n");
}

void write_all(int fd, const char* data, std::size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(101);  // the monitor is gone
        data += n;
        len -= static_cast<std::size_t>(n);
    }
}

// ---- SIGINT and SIGTERM in the monitor ----

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
int g_stop_pipe = -1;  // write end, for the handler

void on_stop_signal(int sig) {
    const int saved = errno;
    const auto b = static_cast<unsigned char>(sig);
    (void)!::write(g_stop_pipe, &b, 1);
    errno = saved;
}

// While a monitored run lasts, SIGINT and SIGTERM (unless the process
// ignores them) only wake the monitor's loop through a pipe.
class StopSignals : NonCopyable {
public:
    StopSignals() {
        if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) throw FatalError("failed to create a pipe for the monitor");
        g_stop_pipe = fds_[1];
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
            (void)sigaction(kStopSignals[i], nullptr, &old_[i]);
            if (old_[i].sa_handler == SIG_IGN) continue;
            struct sigaction sa {};
            sa.sa_handler = &on_stop_signal;
            sigemptyset(&sa.sa_mask);
            (void)sigaction(kStopSignals[i], &sa, nullptr);
        }
    }
    ~StopSignals() {
        restore();
        g_stop_pipe = -1;
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

    void restore() {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) (void)sigaction(kStopSignals[i], &old_[i], nullptr);
    }
    int fd() const { return fds_[0]; }
    // The signal that arrived, 0 for none.
    int take() {
        unsigned char b = 0;
        return ::read(fds_[0], &b, 1) == 1 ? b : 0;
    }

private:
    int fds_[2] = {-1, -1};
    struct sigaction old_[std::size(kStopSignals)] {};
};

// Blocks the stop signals across fork(), so that none is handled in the
// child before its dispositions are back to what the program had.
struct BlockStopSignals {
    sigset_t old;
    BlockStopSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kStopSignals) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &old);
    }
    ~BlockStopSignals() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

// ---- the test process's side ----

// Batches event records: they are written when the scheduler is about to
// wait for a test (it calls flush through SchedulerClock::on_idle), when
// 32 KiB are pending, or when the oldest pending record is 20 ms old.
// With output capture off, tests write to the real standard output, so
// every record is written at once and the test process waits until the
// monitor has printed it: the order on standard output is the in-process
// one. `exact` writes every record at once too, without waiting: the
// monitor then knows which tests run when the process ends.
class EventSink {
public:
    EventSink(int fd, int ack_fd, bool exact, bool passing_output)
        : fd_(fd), ack_fd_(ack_fd), exact_(exact), passing_output_(passing_output) {
        buf_.reserve(kFlushBytes + 4096);
    }

    void add(const TestEvent& event) {
        if (buf_.empty()) oldest_ = Clock::now();
        wire::encode_event(buf_, event, passing_output_);
        if (ack_fd_ >= 0) {
            flush();
            char b;
            while (::read(ack_fd_, &b, 1) < 0 && errno == EINTR) {
            }
            return;
        }
        if (exact_ || buf_.size() >= kFlushBytes || Clock::now() - oldest_ >= kFlushAge) flush();
    }
    void flush() {
        write_all(fd_, buf_.data(), buf_.size());
        buf_.clear();
    }
    void done() {
        wire::encode_done(buf_);
        flush();
    }

private:
    static constexpr std::size_t kFlushBytes = 32 * 1024;
    static constexpr auto kFlushAge = std::chrono::milliseconds(20);
    int fd_;
    int ack_fd_;
    bool exact_;
    bool passing_output_;
    std::string buf_;
    Clock::time_point oldest_;
};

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

struct Segment {
    std::vector<TestId> ids;  // in plan order
    bool serial = false;      // run one test at a time
    bool exact = false;       // each record written at once (EventSink)
};

struct CrashRecord {
    std::size_t test_id = rt::CaptureBuffer::kNoTest;
    wire::Cause cause = wire::Cause::Signal;
    int number = 0;
    std::string output;
    bool complete = false;  // its end record arrived
};

// What one test process did.
struct ChildRun {
    bool done = false;                // it reported the end of its run
    int status = 0;                   // from waitpid
    std::optional<CrashRecord> crash;
    std::vector<TestId> running;      // started and not completed, in start order
    bool progressed = false;          // some test completed
    int interrupted_by = 0;
    // ---- hard time limits ----
    std::optional<Deadlines::Expired> timed_out;  // the monitor ended the process for it
    SteadyTime stopped_at{};                      // when the monitor ended it (time limit, signal)
    std::vector<CrashRecord> dumps;               // what running tests had written (dump::request)
    bool dump_open = false;                       // dumps.back() awaits more output
};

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

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

class Monitor {
public:
    Monitor(const TestOpts& opts, const NotifyFn& notify, RunPlan plan)
        : opts_(opts), notify_(notify), plan_(std::move(plan)) {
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

        std::deque<Segment> segments;
        segments.push_back(Segment{plan_order(), false, false});
        RunEnd end;
        while (!segments.empty()) {
            Segment seg = std::move(segments.front());
            segments.pop_front();
            drop_reported(seg);
            if (seg.ids.empty()) continue;

            ChildRun r = run_child(seg);
            if (r.interrupted_by != 0) {
                for (TestId id : r.running)
                    report_stopped(r, id, "interrupted by " + signal_name(r.interrupted_by));
                end.complete = false;
                end.interrupted_by = r.interrupted_by;
                return end;
            }
            // ---- hard time limits ----
            if (r.timed_out && !r.timed_out->whole_run) {
                // The tests that ran beside it run again in a new process.
                report_stopped(r, r.timed_out->id, "timed out after " + format_seconds(r.timed_out->limit) + " s");
                drop_reported(seg);
                segments.push_front(std::move(seg));
                if (opts_.fail_fast && any_failure_) return end;
                continue;
            }
            if (r.timed_out) {
                for (TestId id : r.running) {
                    const Duration ran = deadlines_.elapsed(id, r.stopped_at).value_or(Duration::zero());
                    report_stopped(r, id,
                                   "timed out after " + format_seconds(ran) + " s, when the run had to end before " +
                                       "Bazel's TEST_TIMEOUT of " + format_seconds(*opts_.hard_limits.bazel) + " s");
                }
                std::size_t not_run = 0;
                for (const TestState& t : tests_) not_run += t.entry != nullptr && !t.done ? 1 : 0;
                print_error("the run stopped " + format_seconds(*opts_.hard_limits.bazel - *opts_.hard_limits.run) +
                            " s before Bazel's TEST_TIMEOUT; " + std::to_string(not_run) + " tests did not run");
                end.complete = false;
                return end;
            }
            // Without the monitor the process would have ended here: the
            // premature-exit marker stays, whatever the rest of the run does.
            if (!r.done) rt::remove_file_at_exit({});
            if (!r.done && !r.crash && !seg.exact && !opts_.nocapture) {
                // No record of the end, and the records of the last tests
                // to start may still have been in the test process's batch:
                // which tests were running is not known. Run the rest again
                // with every record written at once; a test that ends the
                // process again is then found as below.
                drop_reported(seg);
                seg.exact = true;
                segments.push_front(std::move(seg));
                continue;
            }
            if (!r.done) {
                const std::optional<std::vector<TestId>> suspects = blame(r, end);
                if (end.harness_crashed && !r.progressed) {
                    end.complete = false;
                    return end;
                }
                drop_reported(seg);
                seg.exact = seg.serial;  // the rest of a parallel run goes back to batches
                if (suspects) {
                    std::erase_if(seg.ids, [&](TestId id) {
                        return std::find(suspects->begin(), suspects->end(), id) != suspects->end();
                    });
                    segments.push_front(std::move(seg));
                    segments.push_front(Segment{*suspects, true, true});
                } else {
                    segments.push_front(std::move(seg));
                }
            }
            if (opts_.fail_fast && any_failure_) return end;
        }
        return end;
    }

private:
    struct TestState {
        const RunPlan::Entry* entry = nullptr;
        bool bench = false;              // in the plan's benchmarks
        bool announced = false;          // Starting forwarded
        bool timeout_announced = false;  // Timeout forwarded
        bool done = false;               // Completed forwarded

        const TestDesc& desc() const { return entry->second.desc; }
    };

    void drop_reported(Segment& seg) const {
        std::erase_if(seg.ids, [&](TestId id) { return tests_[id].done; });
    }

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

    void report_failed(TestId id, std::string message, std::string output, Duration ran = {}) {
        TestState& t = tests_[id];
        if (t.done) return;
        t.done = true;
        any_failure_ = true;
        notify_(wire::failed_event(id, t.desc(), std::move(message), std::move(output), ran,
                                   opts_.time_options.has_value()));
    }

    // A running test the monitor stopped: failed with `message`, the
    // output its dump record carried and the time it had run.
    void report_stopped(ChildRun& r, TestId id, std::string message) {
        std::string output;
        for (CrashRecord& d : r.dumps)
            if (d.test_id == id) output = std::move(d.output);
        const Duration ran = deadlines_.elapsed(id, r.stopped_at).value_or(Duration::zero());
        report_failed(id, std::move(message), std::move(output), ran);
    }

    // Decides who ended a test process that did not finish its run. A crash
    // record naming a running test blames that test. Without one (or with
    // one made on a thread of no test), the test is the one that was
    // running, if there was exactly one; if several were, they are
    // returned, to be run again one at a time; if none was, the harness
    // itself crashed.
    std::optional<std::vector<TestId>> blame(ChildRun& r, RunEnd& end) {
        // A crash record names the test whose body (or a thread it started)
        // was running. The test need not be among the started ones: its
        // Starting record may still have been in the test process's batch.
        const bool running_named = r.crash && r.crash->test_id < tests_.size() && !tests_[r.crash->test_id].done;
        std::string cause;
        if (r.crash && r.crash->cause == wire::Cause::Exit) {
            cause = "exit(" + std::to_string(r.crash->number) + ")";
        } else if (r.crash) {
            cause = signal_text(r.crash->number);
        } else if (WIFSIGNALED(r.status)) {
            cause = signal_text(WTERMSIG(r.status));
        } else {
            cause = "_exit(" + std::to_string(WEXITSTATUS(r.status)) + ")";
        }

        if (running_named) {
            TestState& t = tests_[r.crash->test_id];
            if (!t.announced) {
                t.announced = true;
                notify_(wire::starting_event(t.desc()));
            }
            report_failed(r.crash->test_id, "the test process ended: " + cause, std::move(r.crash->output));
            r.progressed = true;
            return std::nullopt;
        }
        if (r.crash && r.crash->test_id != rt::CaptureBuffer::kNoTest && r.crash->test_id < tests_.size()) {
            print_error("a thread started by test " + std::string(tests_[r.crash->test_id].desc().name.as_slice()) +
                        " ended the test process after the test had finished: " + cause);
            end.harness_crashed = true;
            return std::nullopt;
        }
        if (r.running.size() == 1) {
            std::string output = r.crash ? std::move(r.crash->output) : std::string();
            report_failed(r.running.front(), "the test process ended: " + cause, std::move(output));
            r.progressed = true;
            return std::nullopt;
        }
        if (r.running.empty()) {
            print_error("the test process crashed outside any test: " + cause);
            end.harness_crashed = true;
            return std::nullopt;
        }
        std::vector<TestId> suspects = r.running;
        std::sort(suspects.begin(), suspects.end(), [&](TestId a, TestId b) { return rank(a) < rank(b); });
        return suspects;
    }

    // Position in the plan's order, for putting ids back into it.
    std::size_t rank(TestId id) {
        if (rank_.empty()) {
            rank_.resize(tests_.size());
            const std::vector<TestId> order = plan_order();
            for (std::size_t i = 0; i < order.size(); ++i) rank_[order[i]] = i;
        }
        return rank_[id];
    }

    [[noreturn]] void child_main(const Segment& seg, ChildPipes& pipes, pid_t monitor_pid, StopSignals& stop,
                                 const sigset_t& mask) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != monitor_pid) ::_exit(101);
        (void)::setpgid(0, 0);
        stop.restore();
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        ::close(pipes.events[0]);
        ::close(pipes.crash[0]);
        if (pipes.ack[1] >= 0) ::close(pipes.ack[1]);
        try {
            // Captured output travels in the crash record; the flush to
            // standard output is for runs without a monitor.
            rt::take_hook();
            crash::install(pipes.crash[1]);
            dump::install(pipes.crash[1]);
            RunPlan plan = seg.ids.size() == plan_.total() ? std::move(plan_) : select(seg.ids);
            TestOpts opts = opts_;
            if (seg.serial) opts.test_threads = 1;
            EventSink sink(pipes.events[1], pipes.ack[0], seg.exact, opts_.shows_passing_output());
            SchedulerClock clock;
            clock.on_idle = [&] { sink.flush(); };
            run_plan(opts, std::move(plan), [&](TestEvent e) { sink.add(e); }, std::move(clock));
            sink.done();
            std::cout.flush();
            std::fflush(nullptr);
            ::_exit(0);
        } catch (const FatalError& e) {
            // Reported as the entry reports it in-process; the exit handler
            // tells the monitor.
            const detail::Location& at = e.where();
            rt::exit_reporting(rt::panic_report(at.file, at.line, at.col, e.message()));
        } catch (...) {
            ::_exit(101);
        }
    }

    ChildRun run_child(const Segment& seg) {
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
            if (child.pid == 0) child_main(seg, pipes, monitor_pid, stop_, blocked.old);
            if (child.pid > 0) (void)::setpgid(child.pid, child.pid);  // whichever of the two runs first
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
        const int pidfd = open_pidfd(child.pid);
        struct FdCloser {
            int fd;
            ~FdCloser() {
                if (fd >= 0) ::close(fd);
            }
        } pidfd_closer{pidfd};

        ChildRun r;
        deadlines_.clear();
        std::size_t started = 0;
        wire::Decoder events;
        wire::Decoder crash;
        bool events_open = true;
        bool crash_open = true;

        // Reads what is there; false at end of file.
        const auto pump = [&](int fd, wire::Decoder& d) {
            char buf[65536];
            for (;;) {
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n > 0) {
                    d.feed(buf, static_cast<std::size_t>(n));
                    if (static_cast<std::size_t>(n) < sizeof buf) return true;
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                return n < 0;  // EAGAIN: open but empty
            }
        };
        const auto handle_events = [&] {
            if (sync) {
                while (std::optional<wire::Record> rec = events.next()) {
                    handle_event(*rec, seg, started, r);
                    if (rec->tag != wire::Tag::Done) {
                        const char b = 1;
                        (void)!::write(pipes.ack[1], &b, 1);
                    }
                }
                return;
            }
            // What the records of one read print goes out in one write
            // (this loop is the only writer of the run's lines).
            StdoutBatch out;
            while (std::optional<wire::Record> rec = events.next()) handle_event(*rec, seg, started, r);
            out.flush();
        };
        const auto handle_crash = [&] {
            while (std::optional<wire::Record> rec = crash.next()) {
                if (rec->tag == wire::Tag::CrashBegin && rec->cause == wire::Cause::Dump) {
                    r.dumps.push_back(CrashRecord{rec->test_id, rec->cause, rec->number, {}, false});
                    r.dump_open = true;
                } else if (rec->tag == wire::Tag::CrashBegin) {
                    r.dump_open = false;
                    r.crash = CrashRecord{rec->test_id, rec->cause, rec->number, {}, false};
                } else if (rec->tag == wire::Tag::CrashOutput && r.dump_open) {
                    r.dumps.back().output += rec->bytes;
                } else if (rec->tag == wire::Tag::CrashOutput && r.crash) {
                    r.crash->output += rec->bytes;
                } else if (rec->tag == wire::Tag::CrashEnd && r.dump_open) {
                    r.dumps.back().complete = true;
                    r.dump_open = false;
                } else if (rec->tag == wire::Tag::CrashEnd && r.crash) {
                    r.crash->complete = true;
                }
            }
        };
        // Asks the live test process for the output of `id` (or of every
        // running test) and gives it a moment to write it.
        const auto collect_dumps = [&](std::size_t id) {
            const std::size_t wanted = id == dump::kAllTests ? r.running.size() : 1;
            if (wanted == 0 || !dump::request(child.pid, id)) return;
            const auto give_up = Clock::now() + kDumpWait;
            const auto have = [&] {
                return static_cast<std::size_t>(std::count_if(r.dumps.begin(), r.dumps.end(), [](const CrashRecord& d) {
                           return d.complete;
                       })) >= wanted;
            };
            while (!have() && crash_open) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - Clock::now()).count();
                if (left <= 0) break;
                pollfd p[2] = {{pipes.crash[0], POLLIN, 0}, {events_open ? pipes.events[0] : -1, POLLIN, 0}};
                if (::poll(p, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
                if (p[0].revents != 0) {
                    crash_open = pump(pipes.crash[0], crash);
                    handle_crash();
                }
                if (p[1].revents != 0) {
                    events_open = pump(pipes.events[0], events);
                    handle_events();
                }
            }
        };

        for (;;) {
            pollfd fds[4] = {{events_open ? pipes.events[0] : -1, POLLIN, 0},
                             {crash_open ? pipes.crash[0] : -1, POLLIN, 0},
                             {pidfd, POLLIN, 0},
                             {stop_.fd(), POLLIN, 0}};
            if (::poll(fds, 4, poll_timeout_ms()) < 0) {
                if (errno == EINTR) continue;
                throw FatalError(std::string("poll failed in the monitor: ") + std::strerror(errno));
            }
            if (fds[3].revents != 0) {
                if (const int sig = stop_.take()) {
                    r.stopped_at = Clock::now();
                    collect_dumps(dump::kAllTests);
                    ::kill(-child.pid, SIGKILL);
                    ::kill(child.pid, SIGKILL);
                    r.interrupted_by = sig;
                    break;
                }
            }
            if (fds[0].revents != 0) {
                events_open = pump(pipes.events[0], events);
                handle_events();
            }
            if (fds[1].revents != 0) {
                crash_open = pump(pipes.crash[0], crash);
                handle_crash();
            }
            const bool exited = pidfd >= 0 ? fds[2].revents != 0 : (!events_open && !crash_open);
            if (exited) break;
            // ---- hard time limits (checked after the records that arrived) ----
            if (const std::optional<Deadlines::Expired> late = deadlines_.expired(r.stopped_at = Clock::now())) {
                collect_dumps(late->whole_run ? dump::kAllTests : late->id);
                ::kill(-child.pid, SIGKILL);
                ::kill(child.pid, SIGKILL);
                r.timed_out = late;
                break;
            }
        }
        if (r.interrupted_by == 0) r.interrupted_by = stop_signal_after_exit(child.pid);
        r.status = child.reap();
        // Whatever the process wrote before it ended is in the pipes now.
        if (events_open) pump(pipes.events[0], events);
        if (crash_open) pump(pipes.crash[0], crash);
        handle_events();
        handle_crash();
        return r;
    }

    // A terminal's Ctrl-C signals the monitor and the test process
    // together; the test process may die of it before the monitor's
    // handler has run. A test process killed by SIGINT or SIGTERM gives the
    // monitor's own signal a moment to arrive.
    int stop_signal_after_exit(pid_t pid) {
        if (const int sig = stop_.take()) return sig;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) return 0;
        if (info.si_code != CLD_KILLED || (info.si_status != SIGINT && info.si_status != SIGTERM)) return 0;
        pollfd p{stop_.fd(), POLLIN, 0};
        while (::poll(&p, 1, 200) < 0 && errno == EINTR) {
        }
        return stop_.take();
    }

    void handle_event(wire::Record& rec, const Segment& seg, std::size_t& started, ChildRun& r) {
        switch (rec.tag) {
        case wire::Tag::Starting: {
            ZEVA_INVARIANT(started < seg.ids.size());
            const TestId id = seg.ids[started++];
            r.running.push_back(id);
            TestState& t = tests_[id];
            deadlines_.started(id, test_limit(t.desc(), opts_.hard_limits), Clock::now());
            if (!t.announced) {
                t.announced = true;
                notify_(wire::starting_event(t.desc()));
            }
            break;
        }
        case wire::Tag::Timeout:
            for (TestId id : r.running) {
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
            ZEVA_INVARIANT(id < tests_.size() && !tests_[id].done);
            std::erase(r.running, id);
            deadlines_.ended(id);
            r.progressed = true;
            TestState& t = tests_[id];
            t.done = true;
            if (wire::completed_failed(rec.completed)) any_failure_ = true;
            notify_(wire::completed_event(std::move(rec.completed), t.desc()));
            break;
        }
        case wire::Tag::Done: r.done = true; break;
        default: break;
        }
    }

    // Milliseconds until the next hard limit runs out, -1 for none.
    int poll_timeout_ms() const {
        const std::optional<SteadyTime> next = deadlines_.next();
        if (!next) return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
        return static_cast<int>(std::clamp<decltype(left)>(left, 0, 24 * 3600 * 1000));
    }

    static constexpr auto kDumpWait = std::chrono::milliseconds(500);

    const TestOpts& opts_;
    const NotifyFn& notify_;
    RunPlan plan_;
    std::vector<TestState> tests_;
    std::vector<std::size_t> rank_;
    bool any_failure_ = false;
    StopSignals stop_;
    Deadlines deadlines_{opts_.hard_limits.run ? std::optional<SteadyTime>(Clock::now() + *opts_.hard_limits.run)
                                               : std::nullopt};
};

}  // namespace

RunEnd run_tests(const TestOpts& opts, TestList list, const NotifyFn& notify) {
    if (!monitor_wanted()) {
        Watchdog watchdog(opts.hard_limits);
        // As under the monitor, what one event prints goes out in one write.
        zevatest::run_tests(opts, std::move(list), [&](TestEvent e) {
            watchdog.see(e);
            StdoutBatch out;
            notify(std::move(e));
            out.flush();
        });
        return {};
    }
    return Monitor(opts, notify, plan_run(opts, std::move(list))).run();
}

void finish(const RunEnd& end) {
    const int sig = end.interrupted_by;
    if (sig == 0) return;
    print_error("the run was interrupted by " + signal_name(sig));
    std::cout.flush();
    std::fflush(nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    (void)sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    (void)raise(sig);
    ::_exit(128 + sig);
}

}  // namespace zevatest::monitor
