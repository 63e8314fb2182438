#include "monitor/test_process.hpp"

#include "base/error.hpp"
#include "base/io.hpp"
#include "monitor/backtrace.hpp"
#include "monitor/crash.hpp"
#include "monitor/dump.hpp"
#include "monitor/wire.hpp"
#include "rt/capture.hpp"
#include "rt/panic.hpp"
#include "rt/process.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sys/prctl.h>
#include <unistd.h>

// The collectors users' tools link in; each is null when absent.
extern "C" {
// gcov (GCC's --coverage): __gcov_dump is the interface, but it sits in an
// archive member of its own that nothing else pulls in; __gcov_exit, the
// dump that exit() would run, is linked in with every instrumented program.
void __gcov_dump() __attribute__((weak));
void __gcov_exit() __attribute__((weak));
// LLVM's profile runtime (-fprofile-instr-generate).
int __llvm_profile_write_file() __attribute__((weak));
// LeakSanitizer (AddressSanitizer's or its own): 1 when it found leaks.
int __lsan_do_recoverable_leak_check() __attribute__((weak));
}

namespace zevatest::monitor {

namespace {

Mark mark_of(const TestResult& r) {
    if (is_failure(r)) return Mark::Failed;
    if (std::holds_alternative<result::Ignored>(r)) return Mark::Ignored;
    if (std::holds_alternative<result::Benchmarked>(r)) return Mark::Benchmarked;
    return Mark::Passed;
}

// A test's output past this size goes to the monitor as it is written.
constexpr std::size_t kSpillAt = std::size_t{32} << 20;
// The test process's sink, for rt's spill hook.
EventSink* g_sink = nullptr;

void spill_output(std::size_t test_id, std::string_view bytes) { g_sink->output(test_id, bytes); }

[[noreturn]] void wait_for_the_end() {
    for (;;) ::pause();
}

// The signal the kernel sends when the monitor dies. A real-time one: no
// test has a reason to use it, and a handler can catch it (SIGKILL would
// end the test process alone and leave its group running).
int orphan_signal() { return SIGRTMIN + 5; }

void on_orphaned(int) { ::kill(0, SIGKILL); }

}  // namespace

EventSink::EventSink(int fd, int ack_fd, bool passing_output, Ledger& ledger, const std::vector<TestId>& ids)
    : fd_(fd), ack_fd_(ack_fd), passing_output_(passing_output), ledger_(ledger) {
    TestId n = 0;
    for (TestId id : ids) n = std::max(n, id + 1);
    slot_.assign(n, kNoSlot);
    for (std::size_t i = 0; i < ids.size(); ++i) slot_[ids[i]] = i;
}

void EventSink::add(const TestEvent& event) {
    if (std::holds_alternative<event::Starting>(event)) {
        // A test starting now would be cut off by the process's end and
        // run again: the scheduler waits here for that end instead.
        if (crash::ending()) wait_for_the_end();
        const std::uint64_t started = ledger_.start();
        if (ack_fd_ < 0) return;
        buf_.clear();
        wire::encode_starts(buf_, started);
    } else {
        if (const auto* c = std::get_if<CompletedTest>(&event)) {
            const TestId id = wire::completed_id(*c);
            if (id < slot_.size() && slot_[id] != kNoSlot) ledger_.complete(slot_[id], mark_of(c->result));
        }
        begin();
        wire::encode_event(buf_, event, passing_output_);
    }
    send(buf_);
    if (ack_fd_ >= 0) {
        char b;
        while (::read(ack_fd_, &b, 1) < 0 && errno == EINTR) {
        }
    }
}

void EventSink::done() {
    // A crash record is being written: the process ends by it, not here.
    if (crash::ending()) wait_for_the_end();
    ledger_.finish();
    begin();
    wire::encode_done(buf_);
    send(buf_);
}

void EventSink::fatal(std::string_view report) {
    begin();
    wire::encode_fatal(buf_, report);
    send(buf_);
}

// A record goes after the count of the tests started before it (with
// output capture off, every start has been sent on its own).
void EventSink::begin() {
    buf_.clear();
    if (ack_fd_ < 0) wire::encode_starts(buf_, ledger_.started());
}

// The monitor reads the pipe until the test process ends: a broken pipe
// means it is gone, and so is the point of going on (by SIGPIPE, or by
// the exit here when the program ignores it).
void EventSink::send(const std::string& bytes) {
    LockGuard g(send_lock_);
    if (!write_all_fd(fd_, bytes.data(), bytes.size(), Sigpipe::Raised)) ::_exit(rt::kFailureStatus);
}

void EventSink::output(std::size_t id, std::string_view bytes) {
    std::string record;
    wire::encode_output(record, id, bytes);
    send(record);
}

void run_test_process(const TestProcessFds& fds, Ledger& ledger, const std::vector<TestId>& ids, const TestOpts& opts,
                      const std::function<RunPlan()>& plan) {
    EventSink sink(fds.events, fds.ack, opts.shows_passing_output(), ledger, ids);
    try {
        // Captured output travels in the crash record; the flush to
        // standard output is for runs without a monitor.
        rt::take_hook();
        // With capture off nothing is captured, and every record waits for
        // its acknowledgement.
        if (fds.ack < 0) {
            g_sink = &sink;
            rt::set_output_spill(&spill_output, kSpillAt);
        }
        // The first call loads the unwinder; a handler must not be the one to.
        backtrace::warm_up(opts.backtraces);
        crash::install(fds.crash, ledger);
        dump::install(fds.crash);
        run_plan(opts, plan(), [&](TestEvent e) { sink.add(e); });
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

bool end_with_monitor(pid_t monitor_pid) {
    struct sigaction sa {};
    sa.sa_handler = &on_orphaned;
    sigemptyset(&sa.sa_mask);
    (void)sigaction(orphan_signal(), &sa, nullptr);
    (void)::prctl(PR_SET_PDEATHSIG, orphan_signal());
    // The monitor may have died before the request was in place.
    return ::getppid() == monitor_pid;
}

void end_test_process() {
    // A thread a test left behind may hold standard output's lock for
    // good: then nothing of stdio is flushed (every flush would wait on it).
    if (::ftrylockfile(stdout) == 0) {
        std::cout.flush();
        std::fflush(nullptr);
        ::funlockfile(stdout);
    }
    if (__gcov_dump != nullptr) {
        __gcov_dump();
    } else if (__gcov_exit != nullptr) {
        __gcov_exit();
    }
    if (__llvm_profile_write_file != nullptr) (void)__llvm_profile_write_file();
    const bool leaks = __lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0;
    ::_exit(leaks ? kLeaksStatus : 0);
}

}  // namespace zevatest::monitor
