// The signals the monitor takes over while a monitored run lasts.
// - SIGINT, SIGTERM and SIGHUP (unless the program ignores them) only wake
//   the monitor's loop through a pipe: it stops the test process, reports
//   what it has and dies by the same signal.
// - SIGTSTP (Ctrl-Z; unless ignored) stops the test process's group with
//   the monitor, and SIGCONT (the shell's `fg` or `bg`) resumes it; the time
//   spent stopped does not count against the tests' hard limits.
#pragma once

#include "base/noncopyable.hpp"

#include <chrono>
#include <csignal>
#include <cstddef>
#include <sys/types.h>

namespace zevatest::monitor {

class StopSignals : NonCopyable {
public:
    StopSignals();  // throws FatalError when its pipe cannot be made
    ~StopSignals();

    // Back to what the program had (in the test process, and at the end).
    void restore();
    // In the test process: the pipe is the monitor's alone.
    void close_fds();
    int fd() const { return fds_[0]; }
    // The stop signal that arrived, 0 for none. Only the handler writes the
    // pipe, but a byte that is not one of its signals is not taken for one.
    int take();

    // The process group Ctrl-Z stops with the monitor (the test process's),
    // or 0 for none.
    static void set_group(pid_t pgid);
    // How long the monitor was stopped since the last call.
    static std::chrono::nanoseconds take_suspended();

private:
    static constexpr std::size_t kCount = 4;  // SIGINT, SIGTERM, SIGHUP, SIGTSTP
    int fds_[2] = {-1, -1};
    struct sigaction old_[kCount] {};
};

// Blocks the signals StopSignals handles across fork(), so that none is
// handled in the child before its dispositions are back to what the
// program had.
struct BlockStopSignals {
    sigset_t old;
    BlockStopSignals();
    ~BlockStopSignals();
};

}  // namespace zevatest::monitor
