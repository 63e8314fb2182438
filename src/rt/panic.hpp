// Panics: the report printed when a test body fails, and turning the
// exception that escaped a body into a payload.
#pragma once

#include "model/test_result.hpp"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace zevatest::rt {

// The panic report "thread '<name>' panicked at <file>:<line>:<col>:\n<msg>\n",
// naming the calling thread.
std::string panic_report(std::string_view file, std::uint64_t line, std::uint64_t col, std::string_view message);

// Writes a report (a panic report, a failed check) in one piece to the
// calling thread's capture buffer, or to descriptor 2 when it does not
// capture. Never through std::cerr: a test may have left it failed (a null
// C string sets its badbit) or pointed it elsewhere. In a section, a line
// "in section: <path>" follows the report.
void print_panic_report(std::string_view report);

// Classifies the exception currently being handled (call inside a catch
// block; a foreign exception is rethrown): zevatest::Panic, std::string, a C string and std::exception give a
// text payload; any other type a non-text payload naming the type. For an
// exception not thrown through zevatest::panic (which has printed its report
// already), prints an equivalent report (print_panic_report) naming `desc`'s
// position and the exception's type (unexpected_exception_text), so a
// capturing thread records it with the test's output. The payload itself is
// the text alone: should_panic's substring is looked for in what() only.
PanicPayload payload_from_current_exception(const TestDesc& desc);
PanicPayload payload_from_current_exception(std::string_view file, std::uint64_t line, std::uint64_t col);

// Where the exception being handled was raised ("file:line": a panic's own
// position, else the test's) and, for one that is not a zevatest::Panic, its
// type, demangled. Call inside a catch block, on a C++ exception.
struct FailureSource {
    std::string at;
    std::string error_type;
};
FailureSource failure_source_of_current_exception(const TestDesc& desc);

// "unexpected exception <type>: <what>" (no ": <what>" when `what` is
// empty): how an exception that escaped a body is named, on the console as in
// the report file.
std::string unexpected_exception_text(std::string_view type, std::string_view what);

// "file:line" of a test's own position; empty when it has none.
std::string test_position(const TestDesc& desc);

// Whether the exception being handled is not a C++ exception: the unwinding
// of a cancelled or exiting thread (pthread_exit, pthread_cancel) is one, and
// must be rethrown by every catch (...) it meets. Call inside a catch block.
bool current_exception_is_foreign();

// "error: unexpected exception of type `T`: <what()>\n" for the exception
// being handled (no text for a type that is not a std::exception). Call
// inside a catch block, on a C++ exception.
std::string unexpected_exception_line();

// Writes "Error: <message>\n" as print_panic_report does: what a body
// that returned a failure leaves in its output, so the message is seen even
// where the result carries none.
void print_returned_error(std::string_view message);

}  // namespace zevatest::rt
