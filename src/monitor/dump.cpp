// The output dump: a signal handler that finds the thread of the test the
// monitor asked about.
#include "monitor/dump.hpp"

#include "monitor/backtrace.hpp"
#include "monitor/crash.hpp"
#include "monitor/crash_pipe.hpp"
#include "rt/capture.hpp"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zevatest::monitor::dump {

namespace {

int dump_signal() { return SIGRTMIN + 4; }

int g_fd = -1;
pid_t g_pid = 0;
// The test asked about. A request from the monitor sets it and passes the
// signal on to every other thread; each thread that runs a test asked
// about writes its record, once per test and request.
std::atomic<std::size_t> g_target{kAllTests};
constexpr std::size_t kMaxWritten = 256;
// How long the thread that took the request waits for the others to answer.
constexpr int kSilentWaitMs = 200;
std::size_t g_written[kMaxWritten];
std::size_t g_written_count = 0;

// Writes this thread's record if its test is one asked about and has none
// yet.
void dump_this_thread(const void* context) noexcept {
    rt::CaptureBuffer* buf = rt::current_output_capture_raw();
    if (buf == nullptr || buf->test_id == rt::CaptureBuffer::kNoTest) return;
    const std::size_t target = g_target.load();
    if (target != kAllTests && target != buf->test_id) return;
    // A thread interrupted in the middle of writing to the pipe does not
    // answer: the thread that took the request answers for it.
    const crash_pipe::Hold hold;
    if (hold.nested()) return;
    bool written = false;
    for (std::size_t i = 0; i < g_written_count && !written; ++i) written = g_written[i] == buf->test_id;
    if (!written && g_written_count < kMaxWritten) {
        g_written[g_written_count++] = buf->test_id;
        crash_pipe::begin(g_fd, buf->test_id, wire::Cause::Dump, 0);
        crash::write_captured(g_fd, buf);
        backtrace::write(g_fd, context, "test's thread when it was stopped");
        crash_pipe::end(g_fd);
    }
}

// Whether test `id` is one asked about and has its record. Call holding
// the crash pipe (crash_pipe::Hold), which also guards the written list.
bool asked_and_unwritten(std::size_t id) noexcept {
    const std::size_t target = g_target.load();
    if (target != kAllTests && target != id) return false;
    for (std::size_t i = 0; i < g_written_count; ++i)
        if (g_written[i] == id) return false;
    return g_written_count < kMaxWritten;
}

// Counts the tests asked about whose threads have not written their record.
void count_unanswered(rt::CaptureBuffer& buf, void* count) {
    if (asked_and_unwritten(buf.test_id)) ++*static_cast<int*>(count);
}

// Writes the record of a test whose thread did not answer: its captured
// output, read under its lock (not at all when the thread holds the lock:
// it may be growing the buffer under us), and why there is no backtrace.
void write_for_silent_thread(rt::CaptureBuffer& buf, void*) ZEVA_NO_THREAD_SAFETY_ANALYSIS {
    if (!asked_and_unwritten(buf.test_id)) return;
    g_written[g_written_count++] = buf.test_id;
    crash_pipe::begin(g_fd, buf.test_id, wire::Cause::Dump, 0);
    static const char kLocked[] = "[its output could not be read: the test's thread was writing it]\n";
    static const char kNote[] = "\nno backtrace: the test's thread did not take the request (it blocks signals)\n";
    if (buf.lock.try_lock()) {
        crash_pipe::output(g_fd, buf.bytes.data(), buf.bytes.size());
        buf.lock.unlock();
    } else {
        crash_pipe::output(g_fd, kLocked, sizeof kLocked - 1);
    }
    crash_pipe::output(g_fd, kNote, sizeof kNote - 1);
    crash_pipe::end(g_fd);
}

// After the request has gone to every thread: a thread that blocks the
// signal never answers. Those get a record written for them, once the
// others have had a moment.
void answer_for_silent_threads() noexcept {
    for (int waited_ms = 0; waited_ms < kSilentWaitMs; ++waited_ms) {
        int unanswered = 0;
        {
            const crash_pipe::Hold hold;
            rt::visit_running_captures(&count_unanswered, &unanswered);
        }
        if (unanswered == 0) return;
        const timespec ms{0, 1000000};
        ::nanosleep(&ms, nullptr);
    }
    const crash_pipe::Hold hold;
    if (!hold.nested()) rt::visit_running_captures(&write_for_silent_thread, nullptr);
}

// Sends the signal to every thread of the process but the calling one.
void pass_on(int sig) noexcept {
    const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
    alignas(8) char buf[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            struct Entry {
                std::uint64_t ino;
                std::int64_t off;
                unsigned short reclen;
                unsigned char type;
                char name[1];
            };
            const auto* e = reinterpret_cast<const Entry*>(buf + at);
            at += e->reclen;
            pid_t tid = 0;
            for (const char* p = e->name; *p >= '0' && *p <= '9'; ++p) tid = tid * 10 + (*p - '0');
            if (tid > 0 && tid != self) (void)::syscall(SYS_tgkill, g_pid, tid, sig);
        }
    }
    ::close(dir);
}

void on_dump_signal(int sig, siginfo_t* info, void* context) {
    const int saved = errno;
    if (info->si_code == SI_QUEUE && info->si_pid == ::getppid()) {
        {
            const crash_pipe::Hold hold;
            g_written_count = 0;
            const int asked = info->si_value.sival_int;
            g_target.store(asked < 0 ? kAllTests : static_cast<std::size_t>(asked));
        }
        dump_this_thread(context);
        pass_on(sig);
        answer_for_silent_threads();
    } else if (info->si_code == SI_TKILL && info->si_pid == g_pid) {
        dump_this_thread(context);
    }
    errno = saved;
}

}  // namespace

void install(int fd) {
    g_fd = fd;
    g_pid = ::getpid();
    struct sigaction sa {};
    sa.sa_sigaction = &on_dump_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    (void)sigaction(dump_signal(), &sa, nullptr);
}

bool request(pid_t pid, std::size_t test_id) {
    sigval value{};
    // An id past what the value holds asks for every test.
    value.sival_int = test_id > static_cast<std::size_t>(INT32_MAX) ? -1 : static_cast<int>(test_id);
    return ::sigqueue(pid, dump_signal(), value) == 0;
}

}  // namespace zevatest::monitor::dump
