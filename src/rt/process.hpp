// Process start-up, exit, and the check macro for internal invariants (the
// error model is in base/error.hpp).
#pragma once

#include <atomic>

#include <zevatest/types.hpp>

#include <string>
#include <string_view>

namespace zevatest::rt {

// Reopens closed descriptors 0-2 on /dev/null. SIGPIPE keeps the action the
// process started with (FdWriter holds it back during the harness's writes).
void start_process();

// The exit status of a failed run and of every error the harness reports.
inline constexpr int kFailureStatus = 101;

// Flushes standard output and ends the process without running static
// destructors (worker threads may still be running). Removes the file that
// remove_file_at_exit names first.
[[noreturn]] void exit_process(int status);

// Puts `sig` back to its default action, unblocks it and raises it: the
// process ends by it, unless its default is to be ignored. Async-signal-safe;
// from a fault's handler the faulting instruction faults again.
void raise_default(int sig) noexcept;

// Tests in flight: announced by the scheduler (counted once their Starting
// event is handed on) and whose results it has not yet handed on (under the
// monitor: sent to it). A crash handler lets the tests beside the crashing
// one finish and report first, so that none of them has to run again.
void result_pending() noexcept;
void result_reported() noexcept;
// Marks the calling thread as running a test's or a benchmark's body until
// leave_body.
void enter_body() noexcept;
void leave_body() noexcept;
bool in_body() noexcept;
// Waits up to `ms` milliseconds until at most `left` + `more` tests are in
// flight (`more` may grow while it waits: tests that cannot report any
// more); false if more still are. Async-signal-safe.
bool wait_results_reported(long left, const std::atomic<long>& more, int ms) noexcept;

// Names a file to remove when the harness ends the process (exit_process,
// or remove_exit_file on a normal return). Set once, before any thread starts.
void remove_file_at_exit(std::string path);
void remove_exit_file();

// Writes `report` straight to descriptor 2 under the standard-error lock (a
// capture buffer would swallow it) and exits with kFailureStatus.
[[noreturn]] void exit_reporting(std::string_view report);

// What ZEVA_INVARIANT calls when its condition is false: the panic report
// "assertion failed: <condition>" for `where`, naming the calling thread,
// then exit_reporting.
[[noreturn]] void check_failed(const char* condition, detail::Location where);

// Installs the capture-flushing terminate handler (for panics that cannot
// unwind), keeping the previous handler to call last. Idempotent.
void install_capture_flushing_hook();
// Removes the capture-flushing handler, putting back the handler it replaced
// (the runtime's default unless the program set its own). Does nothing when
// the capture-flushing handler is not installed.
void take_hook();

}  // namespace zevatest::rt

// Checks an internal invariant of the harness; a false condition ends the
// process at once (see rt::check_failed). Not for anything a user or an
// embedder can cause: those are FatalError or IoError.
#define ZEVA_INVARIANT(cond) \
    ((cond) ? (void)0 : ::zevatest::rt::check_failed(#cond, ::zevatest::detail::Location::current()))
