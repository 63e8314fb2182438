/*
 * System-call wrappers the monitor uses for one forked test process. why_not_fork reports whether
 * forking is sound. Pipes are created before the fork, and afterwards each side keeps only its own
 * ends. Process adopts the child's pid into a group of its own, queries stop and kill state
 * without reaping, and reap kills the group before collecting the child. pump drains a
 * non-blocking read end into a wire decoder.
 */
#include "monitor/child.hpp"

#include "base/error.hpp"
#include "base/read_file.hpp"
#include "monitor/signals.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zevatest::monitor::child {

namespace {

// Room for the records of the monitor's read window (best effort: the
// system may cap a pipe's size).
constexpr int kEventsPipeSize = 1 << 20;

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    // Yields -1 on failure, or where the system headers define no pidfd_open number.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    // Resetting to -1 makes a later close of the same slot a no-op, so close_all after keep_*_ends
    // closes nothing twice.
    fd = -1;
}

}  // namespace

std::optional<std::string> why_not_fork() {
    // "Threads:" and "TracerPid:" of /proc/self/status.
    const std::optional<std::string> status = try_read_file("/proc/self/status");
    if (!status) return "/proc/self/status cannot be read";
    const std::string& text = *status;
    const auto field = [&](std::string_view key) -> long {
        const std::size_t at = text.find(key);
        if (at == std::string::npos) return -1;
        // strtol skips the whitespace after the key: "\nThreads:\t1" gives 1. A missing key gives
        // -1.
        return std::strtol(text.c_str() + at + key.size(), nullptr, 10);
    };
    const long threads = field("\nThreads:");
    const long tracer = field("\nTracerPid:");
    // Any count other than 1, including -1 for a missing field, refuses the fork.
    if (threads != 1) return std::to_string(threads) + " threads were running when the tests started";
    if (tracer != 0) return "a debugger or tracer is attached";
    return std::nullopt;
}

Pipes::Pipes(bool with_ack) {
    if (::pipe2(events, O_CLOEXEC) != 0 || ::pipe2(crash, O_CLOEXEC) != 0 || (with_ack && ::pipe2(ack, O_CLOEXEC) != 0)) {
        // errno is saved before close_all, whose close calls may change it; the pipes already made
        // are closed.
        const int err = errno;
        close_all();
        throw FatalError(std::string("failed to create a pipe for the test process: ") + std::strerror(err));
    }
}

void Pipes::keep_monitor_ends() {
    close_fd(events[1]);
    close_fd(crash[1]);
    close_fd(ack[0]);
    // Made non-blocking so that pump returns once a pipe is empty instead of waiting.
    for (int fd : {events[0], crash[0]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The events pipe is enlarged only when there is no ack pipe; a refused size is ignored.
    if (ack[1] < 0) (void)::fcntl(events[0], F_SETPIPE_SZ, kEventsPipeSize);
}

void Pipes::keep_test_process_ends() {
    close_fd(events[0]);
    close_fd(crash[0]);
    close_fd(ack[1]);
}

void Pipes::close_all() {
    for (int* p : {events, crash, ack})
        for (int i = 0; i < 2; ++i) close_fd(p[i]);
}

Process::~Process() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    (void)reap();
}

void Process::adopt(pid_t pid) {
    pid_ = pid;
    (void)::setpgid(pid, pid);  // whichever of the two runs first
    StopSignals::set_group(pid);
    pidfd_.reset(open_pidfd(pid));
}

int Process::stopped_by() const {
    siginfo_t info{};
    // WNOHANG returns at once and WNOWAIT leaves the stop reportable again. With nothing to
    // report, si_pid stays 0, hence that check.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WNOHANG | WNOWAIT) != 0) return 0;
    return info.si_pid == pid_ && info.si_code == CLD_STOPPED ? info.si_status : 0;
}

int Process::killed_by() const {
    siginfo_t info{};
    // Without WNOHANG this blocks until the process has ended; WNOWAIT leaves it for reap to
    // collect.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) return 0;
    return info.si_code == CLD_KILLED ? info.si_status : 0;
}

// The negative pid signals the whole group; the pid itself is signalled too, so the process dies
// even if the group signal fails.
void Process::kill_group() const {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
}

void Process::continue_group() const { ::kill(-pid_, SIGCONT); }

int Process::reap() {
    StopSignals::set_group(0);
    siginfo_t info{};
    // Waiting without reaping keeps the zombie's pid, so the group id cannot be reused before the
    // group kill below. Both loops retry on EINTR.
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    ::kill(-pid_, SIGKILL);
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    // With pid_ at -1 the destructor does nothing after a reap.
    pid_ = -1;
    pidfd_.reset();
    return st;
}

bool pump(int fd, wire::Decoder& d, std::size_t* bytes) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            d.feed(buf, static_cast<std::size_t>(n));
            if (bytes != nullptr) *bytes += static_cast<std::size_t>(n);
            // A short read means the pipe is drained; a full buffer means more may be waiting, so
            // the loop reads again.
            if (static_cast<std::size_t>(n) < sizeof buf) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 is end of file and gives false; EAGAIN and any other error give true.
        return n < 0;  // EAGAIN: open but empty
    }
}

}  // namespace zevatest::monitor::child
