/*
 * Takes over the stop signals for the monitor. SIGINT, SIGTERM and SIGHUP each write their number
 * as one byte into a non-blocking pipe, which the monitor's loop polls through fd() and drains
 * with take(). SIGTSTP, handled only where it was at its default, stops the test process group and
 * then the monitor, resumes the group once continued, and adds the stopped time to a counter that
 * take_suspended() drains. The constructor saves each prior disposition for restore(), and
 * set_group() must name the group before Ctrl-Z can stop it.
 */
#include "monitor/signals.hpp"

#include "base/error.hpp"
#include "rt/process.hpp"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace zevatest::monitor {

namespace {

// Indexes old_ in this order; the static_assert in the constructor checks only the count.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP};
// SIGTSTP has no byte in the pipe, so take() never returns it.
constexpr int kWakeSignals[] = {SIGINT, SIGTERM, SIGHUP};

// For the handlers.
int g_stop_pipe = -1;  // write end
std::atomic<pid_t> g_group{0};
std::atomic<long long> g_suspended_ns{0};

void on_stop_signal(int sig) {
    // errno is restored so that code interrupted in the middle of a call still sees its own errno.
    const int saved = errno;
    const auto b = static_cast<unsigned char>(sig);
    (void)!::write(g_stop_pipe, &b, 1);
    errno = saved;
}

long long now_ns() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    // The clock is monotonic so that changes to the wall clock cannot skew the suspended time.
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void on_tstp(int);

void install_tstp() {
    struct sigaction sa {};
    sa.sa_handler = &on_tstp;
    sigemptyset(&sa.sa_mask);
    (void)sigaction(SIGTSTP, &sa, nullptr);
}

// Stops the test process's group, then the monitor itself by the default
// action of SIGTSTP (so the shell sees the job stopped as usual); once
// continued, continues the group. Async-signal-safe.
void on_tstp(int) {
    const int saved = errno;
    const pid_t group = g_group.load();
    // A negative pid sends the signal to the whole process group.
    if (group > 0) (void)::kill(-group, SIGSTOP);
    const long long from = now_ns();
    rt::raise_default(SIGTSTP);  // stopped here until SIGCONT
    // Held back until the handler returns, so a second Ctrl-Z finds it.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    (void)pthread_sigmask(SIG_BLOCK, &set, nullptr);
    install_tstp();
    // Stops since the last take_suspended() add up: a 2 s stop followed by a 3 s stop yields 5 s.
    g_suspended_ns.fetch_add(now_ns() - from);
    if (group > 0) (void)::kill(-group, SIGCONT);
    errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
    static_assert(std::size(kSignals) == kCount);
    // O_CLOEXEC keeps the pipe out of exec'd programs; a forked test process drops it with
    // close_fds().
    if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) throw FatalError("failed to create a pipe for the monitor");
    g_stop_pipe = fds_[1];
    for (std::size_t i = 0; i < kCount; ++i) {
        (void)sigaction(kSignals[i], nullptr, &old_[i]);
        // An ignored signal stays ignored, and restore() writes its saved disposition back
        // unchanged.
        if (old_[i].sa_handler == SIG_IGN) continue;
        if (kSignals[i] == SIGTSTP) {
            // Only where Ctrl-Z would have stopped the program.
            if (old_[i].sa_handler == SIG_DFL && (old_[i].sa_flags & SA_SIGINFO) == 0) install_tstp();
            continue;
        }
        struct sigaction sa {};
        sa.sa_handler = &on_stop_signal;
        sigemptyset(&sa.sa_mask);
        (void)sigaction(kSignals[i], &sa, nullptr);
    }
}

StopSignals::~StopSignals() {
    restore();
    g_stop_pipe = -1;
    close_fds();
}

void StopSignals::restore() {
    for (std::size_t i = 0; i < kCount; ++i) (void)sigaction(kSignals[i], &old_[i], nullptr);
}

void StopSignals::close_fds() {
    for (int& fd : fds_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

int StopSignals::take() {
    unsigned char b = 0;
    // An empty pipe fails the read at once and yields 0. Each call takes one byte, so queued
    // signals need one call each.
    if (::read(fds_[0], &b, 1) != 1) return 0;
    for (int sig : kWakeSignals)
        if (b == sig) return sig;
    return 0;
}

void StopSignals::set_group(pid_t pgid) { g_group.store(pgid); }

std::chrono::nanoseconds StopSignals::take_suspended() {
    // The exchange resets the count, so each stopped stretch is reported only once.
    return std::chrono::nanoseconds(g_suspended_ns.exchange(0));
}

BlockStopSignals::BlockStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old);
}

BlockStopSignals::~BlockStopSignals() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }

}  // namespace zevatest::monitor
