// The harness's error model.
//
// Four kinds of failure, each with one way to travel:
//
// - I/O errors (a write to the terminal, a pipe or the log file failing):
//   `IoError` (base/io.hpp), thrown where the write fails and caught only at
//   the entry, which reports it once ("error: io error when listing tests:
//   ...": that text is fixed, and used for a run as well as a listing),
//   status 101.
// - Command-line problems: one message text, returned by `parse_opts` (an
//   alternative of `OptRes`, a `Step` (a Result) inside it); the entry
//   prints "error: <message>" and ends with status 101.
// - What parses or reads a setting or a file returns a Result
//   (base/result.hpp); its caller turns a Failure into one of the above.
// - Fatal errors: a malformed setting variable (ZEVA_TEST_THREADS,
//   ZEVA_TEST_SHUFFLE_SEED, the ZEVA_TEST_TIME_* limits, ZEVA_TEST_FILTER),
//   an argument that is not valid UTF-8, two tests with one name, a thread
//   that cannot be started or joined. `FatalError` below, thrown where the problem is found and
//   caught only at the entry, which prints it as a panic report of the main
//   thread at the position that threw, status 101. Any other exception that
//   reaches the entry is reported there once, "error: unexpected exception of
//   type `<type>`: <what()>", status 101.
// - Broken internal invariants: `ZEVA_INVARIANT(cond)` (rt/process.hpp) prints
//   "assertion failed: <cond>" as a panic report of the calling thread and
//   ends the process with status 101 at once.
//
// A panic in a test body is not an error of the harness: it is the test's
// result. The statistics of model/stats.cpp are the exception that proves
// it: their precondition failures are panics with fixed texts
// ("assertion failed: !self.is_empty()"), failing the benchmark or test that
// called them, not the harness.
//
// The process ends only in these places:
// - the entry (entry/entry.cpp): `detail::run_guarded` reports the error;
//   `zevatest::run` returns its status to a user's main(), the other
//   entries end the process (a command-line error, a failed run) through
//   `rt::exit_reporting`/`rt::exit_process`;
// - `rt::check_failed` (ZEVA_INVARIANT);
// - `rt::capture_flushing_terminate` (rt/process.cpp): std::terminate, after
//   writing the captured output, ends in std::abort;
// - the monitor (monitor/monitor.cpp): `monitor::finish` dies by the signal
//   that stopped the run; the test process ends with `_exit` when its plan
//   is done, when the monitor is gone, or on an error of its own;
// - the crash handlers (monitor/crash.cpp): a fatal signal is re-raised at
//   its default action, `exit()` from a test ends in `_exit` after its record.
#pragma once

#include <zevatest/body.hpp>

#include <exception>
#include <string>
#include <utility>

namespace zevatest {

// What ends the run: the family of the harness's own exceptions (FatalError
// below, IoError in base/io.hpp), each a std::exception whose what() is its
// message. What parses or reads a setting or a file returns a Result
// (base/result.hpp) instead, and its caller decides.
class Error : public std::exception {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

// A fatal error on its way to the entry: the message of its panic report
// and the position that raised it.
class FatalError : public Error {
public:
    explicit FatalError(std::string message, detail::Location where = detail::Location::current())
        : Error(std::move(message)), where_(where) {}

    const detail::Location& where() const { return where_; }

private:
    detail::Location where_;
};

}  // namespace zevatest
