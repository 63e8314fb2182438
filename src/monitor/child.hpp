// The test process as the monitor handles it: whether one can be forked,
// its pipes, reading them, whether it is stopped, and ending it with every
// process of its group. System calls only; no decisions (policy.hpp).
#pragma once

#include "base/unique_fd.hpp"
#include "monitor/wire.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

namespace zevatest::monitor::child {

// Why the monitor cannot fork a test process, or nothing when it can: a
// fork copies only the calling thread, and a debugger follows the process
// it is attached to, not the test process.
std::optional<std::string> why_not_fork();

// The pipes between the monitor and one test process, both ends of each
// until the fork; then each side closes the other's.
struct Pipes {
    int events[2] = {-1, -1};
    int crash[2] = {-1, -1};
    int ack[2] = {-1, -1};  // only with output capture off

    // Throws FatalError when a pipe cannot be created.
    explicit Pipes(bool with_ack);
    ~Pipes() { close_all(); }
    Pipes(const Pipes&) = delete;
    Pipes& operator=(const Pipes&) = delete;

    // In the monitor, after the fork: only its read ends (and the ack's
    // write end) stay open, made non-blocking.
    void keep_monitor_ends();
    // In the test process: only its own ends stay open.
    void keep_test_process_ends();
    void close_all();
};

// A forked test process, killed with its group and reaped unless reaped
// already. The test process leads a process group of its own: what its
// tests started is in it, and ends with it.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // In the monitor after fork(): `pid` is the test process.
    void adopt(pid_t pid);
    pid_t pid() const { return pid_; }
    // Readable when the process has ended (-1 on systems without pidfds).
    int exit_fd() const { return pidfd_.get(); }
    // The signal that has stopped the process (SIGSTOP, SIGTTIN, ...), 0
    // when it is not stopped.
    int stopped_by() const;
    // How it died, if a signal killed it (SIGINT, ...), 0 otherwise; does
    // not reap it.
    int killed_by() const;
    // Ends the process and every process of its group.
    void kill_group() const;
    // Sends SIGCONT to the group: a stopped process can then answer.
    void continue_group() const;
    // Kills the rest of the group while the unreaped process still holds
    // the group's id, then reaps it; returns its wait status.
    int reap();

private:
    pid_t pid_ = -1;
    UniqueFd pidfd_;
};

// Reads what `fd` holds into `d`; false at end of file. `bytes`, when
// given, counts what was read.
bool pump(int fd, wire::Decoder& d, std::size_t* bytes = nullptr);

}  // namespace zevatest::monitor::child
