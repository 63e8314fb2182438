// Process start-up, exit, failed checks, and the capture-flushing terminate
// handler.
#include "rt/process.hpp"

#include "base/io.hpp"
#include "rt/capture.hpp"
#include "rt/panic.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <pthread.h>
#include <iostream>
#include <unistd.h>

namespace zevatest::rt {

namespace {

// The handler that was in place before install_capture_flushing_hook.
std::atomic<std::terminate_handler> g_previous_handler{nullptr};

// The file remove_exit_file removes; written before any thread starts.
std::string& exit_file() {
    static std::string path;
    return path;
}

// Writes all of `bytes` to `fd`; the process is ending, so a failure is
// dropped.
void write_while_dying(int fd, std::string_view bytes) { (void)write_all_fd(fd, bytes.data(), bytes.size()); }

// For the last flushes of a process that is ending: whatever a test left
// in the C library's buffers must not turn a closed standard output into
// death by SIGPIPE. Never undone.
void block_sigpipe() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    (void)pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
}

// Runs when the process is about to abort (an exception that cannot unwind):
// the dying thread's captured output reaches standard output before the
// termination message, and no other thread can print after it.
[[noreturn]] void capture_flushing_terminate() {
    // Never released: the process ends here.
    stderr_lock().lock();
    stdout_lock().lock();
    write_stdout_batch_while_dying();
    if (CaptureRef buf = set_output_capture(nullptr)) {
        LockGuard g(buf->lock);
        write_while_dying(1, buf->bytes);
    }
    std::terminate_handler prev = g_previous_handler.load();
    if (prev != nullptr && prev != &capture_flushing_terminate) prev();
    std::abort();
}

}  // namespace

namespace {
std::atomic<long> g_results_pending{0};
constinit thread_local bool t_in_body = false;
}  // namespace

void enter_body() noexcept { t_in_body = true; }
void leave_body() noexcept { t_in_body = false; }
bool in_body() noexcept { return t_in_body; }

void result_pending() noexcept { g_results_pending.fetch_add(1); }
void result_reported() noexcept { g_results_pending.fetch_sub(1); }

bool wait_results_reported(long left, const std::atomic<long>& more, int ms) noexcept {
    for (int i = 0; i < ms; ++i) {
        if (g_results_pending.load() <= left + more.load()) return true;
        const timespec one_ms{0, 1000000};
        ::nanosleep(&one_ms, nullptr);
    }
    return g_results_pending.load() <= left + more.load();
}

void raise_default(int sig) noexcept {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    (void)sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    (void)pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    (void)raise(sig);
}

void start_process() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free descriptor is `fd` itself.
            const int got = ::open("/dev/null", O_RDWR);
            ZEVA_INVARIANT(got == fd);
        }
    }
}

void remove_file_at_exit(std::string path) { exit_file() = std::move(path); }

void remove_exit_file() {
    if (!exit_file().empty()) (void)::unlink(exit_file().c_str());
}

void exit_process(int status) {
    remove_exit_file();
    block_sigpipe();
    std::cout.flush();
    std::fflush(stdout);
    ::_exit(status);
}

void exit_reporting(std::string_view report) {
    write_stderr(report);
    exit_process(kFailureStatus);
}

void check_failed(const char* condition, detail::Location where) {
    exit_reporting(panic_report(where.file, where.line, where.col, std::string("assertion failed: ") + condition));
}

void install_capture_flushing_hook() {
    std::terminate_handler current = std::get_terminate();
    if (current == &capture_flushing_terminate) return;
    g_previous_handler.store(current);
    std::set_terminate(&capture_flushing_terminate);
}

void take_hook() {
    if (std::get_terminate() != &capture_flushing_terminate) return;
    std::set_terminate(g_previous_handler.load());
}

}  // namespace zevatest::rt
