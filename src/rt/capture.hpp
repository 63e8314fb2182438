// Per-thread output capture. std::cout, std::cerr and std::clog are routed
// through a stream buffer that appends to the current thread's capture
// buffer when it has one, and writes to the real descriptor otherwise.
#pragma once

#include "base/io.hpp"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zevatest::rt {

// A test's output, shared by the thread running the test and every thread
// it starts; it also carries the test's identity to those threads. Once the
// test has completed (take_captured), the buffer is closed: what a thread
// still holding it writes goes to the real descriptor.
struct CaptureBuffer {
    static constexpr std::size_t kNoTest = static_cast<std::size_t>(-1);

    Mutex lock;
    std::string bytes ZEVA_GUARDED_BY(lock);
    // Set under `lock`; atomic because a crash handler reads it without
    // the lock (the buffer may belong to the crashing thread, holding it).
    std::atomic<bool> closed{false};
    // The test or benchmark the buffer belongs to (kNoTest for a caller's
    // own buffer). Set before the buffer is shared.
    std::size_t test_id = kNoTest;
    // Set when an exception escaped a thread the test started (on the
    // outermost buffer: mark_thread_panicked).
    std::atomic<bool> thread_panicked{false};
    // The capture this one was opened inside (zevatest::capture_output),
    // or null. Set before the buffer is shared.
    std::shared_ptr<CaptureBuffer> enclosing;
    // Its slot among the running tests' buffers (register_running_capture),
    // or -1.
    int running_slot = -1;
};
using CaptureRef = std::shared_ptr<CaptureBuffer>;

// Closes the buffer and returns what it holds: from now on writes into it,
// from any thread, go to the real descriptor.
std::string take_captured(CaptureBuffer& buf);

// Marks the test the buffer belongs to (its outermost enclosing buffer) as
// having had an exception escape one of its threads.
void mark_thread_panicked(CaptureBuffer& buf);

// Sets the calling thread's capture buffer; returns the previous one.
CaptureRef set_output_capture(CaptureRef buf);
// The calling thread's capture buffer (it keeps it).
CaptureRef current_output_capture();
// The same without touching the reference count: a plain thread-local
// read, usable from a signal handler. Null when the thread does not capture.
CaptureBuffer* current_output_capture_raw() noexcept;
// The test the calling thread works for (kNoTest for none), also when
// exit() has torn down its thread-locals and its buffer is gone.
std::size_t test_for_crash_report() noexcept;

// Routes the three standard streams through the capturing stream buffer.
// Idempotent; called by the harness before a run.
void install_stream_routing();

// The buffers of the tests running now, for a reader that must find a
// test's output without its thread (a dump request the thread does not
// answer because it blocks signals). A test's buffer is registered when
// the test starts and leaves the registry in take_captured, which waits
// until no reader is inside. At most kMaxRunningCaptures at once; beyond
// that a buffer is simply not registered.
inline constexpr std::size_t kMaxRunningCaptures = 256;
void register_running_capture(CaptureBuffer& buf) noexcept;
// Calls `visit(buf, arg)` for each registered buffer, in a registry reader
// section. Async-signal-safe.
void visit_running_captures(void (*visit)(CaptureBuffer& buf, void* arg), void* arg) noexcept;
// The registry's slots, for a reader in another process forked from this
// one (the addresses are the same there): rt/capture_peek.
const std::atomic<CaptureBuffer*>* running_capture_slots() noexcept;

// Where a test's output goes once its buffer holds `at` bytes: `spill` is
// called with the buffer's lock held, by the thread that wrote, and takes
// the bytes (the buffer is emptied after). Only a test's own buffer spills
// (not one zevatest::capture_output opened inside it). For a process that
// passes the output on as it comes (the monitor's test process); set once,
// before any test runs.
using SpillFn = void (*)(std::size_t test_id, std::string_view bytes);
void set_output_spill(SpillFn spill, std::size_t at);

// Appends to the current thread's capture buffer, or writes to fd (1 or 2)
// when the thread does not capture or its buffer is closed.
void write_stream(int fd, const char* data, std::size_t len);

}  // namespace zevatest::rt
