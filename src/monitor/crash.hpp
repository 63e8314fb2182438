// The test process's last words: handlers for the fatal signals and for
// exit() that tell the monitor which test ended the process and why.
#pragma once

namespace zevatest::rt {
struct CaptureBuffer;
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
// signal stack when it starts. Call once, on the main thread, before any
// test thread exists.
void install(int fd);

}  // namespace zevatest::monitor::crash
