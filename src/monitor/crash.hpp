// The test process's last words: handlers for the fatal signals and for
// exit() that tell the monitor which test ended the process and why.
#pragma once

#include "base/noncopyable.hpp"

#include <string>
#include <vector>

namespace zevatest::rt {
struct CaptureBuffer;
}

namespace zevatest::monitor {
class Ledger;
}

namespace zevatest::monitor::crash {

// Writes the CrashOutput frames of `buf` (may be null) to `fd`: the test's
// output, then that of the captures nested in it. Async-signal-safe.
void write_captured(int fd, rt::CaptureBuffer* buf) noexcept;

// Installs, in the test process, on-stack-overflow-safe handlers for
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT and an exit handler. Each
// writes one crash record to `fd` (the test of the thread that crashed or
// called exit, found through its capture buffer; the cause; the output the
// test captured so far), then lets the process end as it would have.
// Every harness thread and every thread a test starts gets an alternate
// signal stack when it starts. The handler notes the crash in `ledger`
// before it writes the record. Call once, on the main thread, before any
// test thread exists.
// The handlers act only in the process that installed them: a process a
// test forks neither writes records nor blames the test.
void install(int fd, Ledger& ledger);

// True once a handler has begun the crash record: the test process is
// ending, and no test may start any more.
bool ending() noexcept;

// For a run without the monitor: while it lives, exit() called by a test
// ends the process with status 101 and one line on standard error naming
// the test (`names` holds each test's name at its id), never with the
// test's own status.
class ExitGuard : NonCopyable {
public:
    explicit ExitGuard(std::vector<std::string> names);
    ~ExitGuard();

private:
    std::vector<std::string> names_;
};

}  // namespace zevatest::monitor::crash
