// Process start-up, fatal errors and exit.
#pragma once

#include <zevatest/types.hpp>

#include <string>
#include <string_view>

namespace zevatest::rt {

// Reopens closed descriptors 0-2 on /dev/null and ignores SIGPIPE.
void start_process();

// Flushes standard output and ends the process without running static
// destructors (worker threads may still be running).
[[noreturn]] void exit_process(int status);

// A panic on the main thread outside a test: prints the panic report for
// the caller's position on standard error and exits with status 101.
[[noreturn]] void fatal(std::string_view message, detail::Location loc = detail::Location::current());

// Installs the capture-flushing terminate handler (for panics that cannot
// unwind), keeping the previous handler to call last. Idempotent.
void install_capture_flushing_hook();
// Removes the capture-flushing handler, putting back the handler it replaced
// (the runtime's default unless the program set its own). Does nothing when
// the capture-flushing handler is not installed.
void take_hook();

}  // namespace zevatest::rt
