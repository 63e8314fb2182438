// Per-thread output capture. std::cout, std::cerr and std::clog are routed
// through a stream buffer that appends to the current thread's capture
// buffer when it has one, and writes to the real descriptor otherwise.
#pragma once

#include "base/io.hpp"

#include <memory>
#include <mutex>
#include <string>

namespace zevatest::rt {

struct CaptureBuffer {
    std::mutex lock;
    std::string bytes;
};
using CaptureRef = std::shared_ptr<CaptureBuffer>;

// Sets the calling thread's capture buffer; returns the previous one.
CaptureRef set_output_capture(CaptureRef buf);
// The calling thread's capture buffer (it keeps it).
CaptureRef current_output_capture();

// Routes the three standard streams through the capturing stream buffer.
// Idempotent; called by the harness before a run.
void install_stream_routing();

// Appends to the current thread's capture buffer, or writes to fd (1 or 2)
// when the thread does not capture.
void write_stream(int fd, const char* data, std::size_t len);

}  // namespace zevatest::rt
