// Process start-up, fatal errors, exit, and the capture-flushing terminate
// handler.
#include "rt/process.hpp"

#include "rt/capture.hpp"
#include "rt/panic.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace zevatest::rt {

namespace {

// The handler that was in place before install_capture_flushing_hook.
std::atomic<std::terminate_handler> g_previous_handler{nullptr};

void write_all_fd(int fd, const char* data, std::size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
}

// Runs when the process is about to abort (an exception that cannot unwind):
// the dying thread's captured output reaches standard output before the
// termination message, and no other thread can print after it.
[[noreturn]] void capture_flushing_terminate() {
    // Never released: the process ends here.
    stderr_lock().lock();
    stdout_lock().lock();
    if (CaptureRef buf = set_output_capture(nullptr)) {
        std::lock_guard<std::mutex> g(buf->lock);
        write_all_fd(1, buf->bytes.data(), buf->bytes.size());
    }
    std::terminate_handler prev = g_previous_handler.load();
    if (prev != nullptr && prev != &capture_flushing_terminate) prev();
    std::abort();
}

}  // namespace

void start_process() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free descriptor is `fd` itself.
            const int got = ::open("/dev/null", O_RDWR);
            if (got != fd) std::abort();
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void exit_process(int status) {
    std::cout.flush();
    std::fflush(stdout);
    ::_exit(status);
}

void fatal(std::string_view message, detail::Location loc) {
    // Straight to descriptor 2: the process ends, so a capture buffer would
    // swallow the report.
    const std::string report = panic_report(loc.file ? loc.file : "<unknown>", loc.line, loc.col, message);
    {
        std::lock_guard<std::mutex> g(stderr_lock());
        write_all_fd(2, report.data(), report.size());
    }
    exit_process(101);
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
