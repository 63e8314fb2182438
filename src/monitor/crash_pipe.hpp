// The test process's crash pipe, written by signal handlers on any thread:
// crash records (a fatal signal, exit(), a sanitizer's death) and dump
// records (a running test's output on the monitor's request). Each frame
// goes out whole, and a dump record's frames together, so that two threads
// never interleave on the pipe; a crash record's frames may have whole dump
// records between them, which the monitor tells apart. Async-signal-safe.
#pragma once

#include "monitor/wire.hpp"

#include <cstddef>

namespace zevatest::monitor::crash_pipe {

// Holds the pipe for the calling thread. A thread that holds it already (a
// handler that interrupted its own writing, or a crash inside it) gets it
// again at once: nested() then says its frames land inside its own.
class Hold {
public:
    Hold() noexcept;
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    bool nested() const { return nested_; }

private:
    bool nested_;
};

// The frames, each under a Hold of its own.
void begin(int fd, std::size_t test_id, wire::Cause cause, int number) noexcept;
void output(int fd, const char* data, std::size_t len) noexcept;
void end(int fd) noexcept;

}  // namespace zevatest::monitor::crash_pipe
