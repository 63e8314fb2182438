// The records the test process sends the monitor over its pipes, and the
// events the monitor builds from them. Everything that knows the layout of
// a TestEvent or a CompletedTest on the monitor's side is in this file.
//
// The layout of every frame and payload, the order of the records and the
// ledger are described in PROTOCOL.md, beside this file.
#pragma once

#include "model/event.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zevatest::monitor::wire {

enum class Tag : std::uint8_t {
    Starting = 'S',
    Timeout = 'T',
    Completed = 'C',
    Done = 'D',
    Fatal = 'F',
    Output = 'P',
    CrashBegin = 'X',
    CrashOutput = 'O',
    CrashEnd = 'E',
};

// The largest payload a frame may carry. A test's captured output beyond
// it is cut off (with a note saying so) before it is sent.
inline constexpr std::size_t kMaxPayload = std::size_t{1} << 30;

// Why the test process is ending, as its crash handlers saw it (Sanitizer:
// a sanitizer reported an error and ends it); Dump: not ending, the monitor
// asked for a test's output (monitor/dump.hpp).
enum class Cause : std::uint8_t { Signal = 1, Exit = 2, Dump = 3, Sanitizer = 4 };

// ---- the test process's side ----

// Appends the record of a scheduler event other than Starting. Timeout
// carries the test's name; Completed its id, result, time and output, not its
// description (the monitor has it). A passing test's output is carried
// only with `passing_output` (TestOpts::shows_passing_output): with tests
// that print a lot, it would be most of what the pipe carries, for nothing.
void encode_event(std::string& out, const TestEvent& event, bool passing_output);
// Appends a Starting record: how many tests the test process has started
// so far (the monitor knows the order in which they start). It goes before
// a record that needs those starts known (a result, a timeout, the end).
void encode_starts(std::string& out, std::uint64_t count);
// Appends an Output record: the first part of a running test's output,
// sent before the test completes (rt::set_output_spill). The rest comes in
// its Completed, crash or dump record.
void encode_output(std::string& out, std::size_t test_id, std::string_view bytes);
// Appends the record that ends a test process's run.
void encode_done(std::string& out);
// Appends the record of a fatal error of the harness in the test process:
// the panic report the entry would print.
void encode_fatal(std::string& out, std::string_view report);

// The crash record, in three writes so that the monitor learns the test and
// the cause even when reading the captured output faults. Async-signal-safe:
// only write(2), no allocation. `test_id` is CaptureBuffer::kNoTest when
// the crash happened outside any test.
void write_crash_begin(int fd, std::size_t test_id, Cause cause, int number) noexcept;
void write_crash_output(int fd, const char* data, std::size_t len) noexcept;
void write_crash_end(int fd) noexcept;

// ---- the monitor's side ----

struct Record {
    Tag tag = Tag::Done;
    std::string name;          // Timeout: the test's name; Fatal: the report
    CompletedTest completed;   // Completed (its desc left empty)
    std::uint64_t starts = 0;  // Starting: tests started so far
    std::size_t test_id = 0;   // CrashBegin, Output
    Cause cause = Cause::Signal;
    int number = 0;            // CrashBegin: the signal or the exit status
    std::string bytes;         // CrashOutput, Output
};

// Splits a byte stream into records. A frame that is not complete yet
// stays buffered; a malformed frame (an unknown tag, a payload that does
// not parse, a length over kMaxPayload) ends decoding: next() returns
// nothing from then on, broken() is true and error() says what was wrong.
class Decoder {
public:
    void feed(const char* data, std::size_t len);
    std::optional<Record> next();
    bool broken() const { return !error_.empty(); }
    // Bytes fed that no whole record holds yet: at the end of a stream,
    // a record cut off.
    std::size_t pending() const;
    const std::string& error() const { return error_; }

private:
    std::optional<Record> fail(std::string what);

    std::string buf_;
    std::size_t pos_ = 0;
    std::string error_;
};

// The events the monitor hands the console driver.
TestEvent filtered_out_event(std::size_t count);
TestEvent planned_event(std::size_t count, std::optional<std::uint64_t> seed);
TestEvent starting_event(const TestDesc& desc);
TestEvent timeout_event(const TestDesc& desc);
// A Completed record with its description put back.
TestEvent completed_event(CompletedTest completed, const TestDesc& desc);
// A test the monitor ends itself (it crashed the process, or the run was
// interrupted under it): failed with `message`, with the output it had and
// the time it ran (its exec time too when `measured`).
TestEvent failed_event(std::size_t id, const TestDesc& desc, std::string message, std::string output,
                       Duration ran = {}, bool measured = false);

// A test that completed (passed, or ignored) whose record was lost.
TestEvent recovered_event(std::size_t id, const TestDesc& desc, bool ignored);

// Reading a completed record's fields without knowing its layout.
std::size_t completed_id(const CompletedTest& c);
bool completed_failed(const CompletedTest& c);

}  // namespace zevatest::monitor::wire
