// Per-thread output capture and the stream buffer that routes std::cout,
// std::cerr and std::clog through it.
#include "rt/capture.hpp"

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <thread>
#include <unistd.h>

namespace zevatest::rt {

namespace {

// The hot path (every write to a routed stream) reads only this plain
// pointer. The owning reference lives in `t_slot`, whose destructor clears
// the pointer first, so output written by later thread-exit code goes to the
// real descriptor instead of a freed buffer.
constinit thread_local CaptureBuffer* t_raw = nullptr;

// The test whose buffer the thread held when its thread-locals went (exit()
// destroys the calling thread's thread-locals before it runs the exit
// handlers): a thread left behind by a finished test still names it when it
// calls exit(). The buffer itself is found again, while its test runs,
// through the running tests' registry, which keeps it alive for the reader.
constinit thread_local std::size_t t_left_test = CaptureBuffer::kNoTest;

struct CaptureSlot {
    CaptureRef buf;
    ~CaptureSlot() {
        t_raw = nullptr;
        t_left_test = buf ? buf->test_id : CaptureBuffer::kNoTest;
    }
};
thread_local CaptureSlot t_slot;

std::atomic<CaptureBuffer*> g_running[kMaxRunningCaptures];
std::atomic<int> g_running_readers{0};

void unregister_running_capture(CaptureBuffer& buf) noexcept {
    if (buf.running_slot < 0) return;
    g_running[buf.running_slot].store(nullptr);
    buf.running_slot = -1;
    // A reader that found the buffer before it left is done with it first.
    while (g_running_readers.load() != 0) std::this_thread::yield();
}

SpillFn g_spill = nullptr;
std::size_t g_spill_at = 0;

// Writes every byte to `fd`. Returns `len`, or 0 when a write fails (the
// stream then marks itself bad).
std::size_t write_fd(int fd, const char* data, std::size_t len) {
    try {
        FdWriter(fd).write_all(std::string_view(data, len));
    } catch (const IoError&) {
        return 0;
    }
    return len;
}

std::size_t write_routed(int fd, const char* data, std::size_t len) {
    if (CaptureBuffer* buf = t_raw) {
        LockGuard g(buf->lock);
        if (!buf->closed) {
            buf->bytes.append(data, len);
            if (g_spill != nullptr && buf->bytes.size() >= g_spill_at && buf->enclosing == nullptr &&
                buf->test_id != CaptureBuffer::kNoTest) {
                g_spill(buf->test_id, buf->bytes);
                buf->bytes.clear();
            }
            return len;
        }
    }
    LockGuard g(fd == 1 ? stdout_lock() : stderr_lock());
    return write_fd(fd, data, len);
}

// Unbuffered: each insertion reaches the thread's buffer or the descriptor
// at once, so output from different threads and from the harness's own
// writers to descriptor 1 keeps its order. libstdc++ hands formatted numbers
// and strings over in one xsputn call; only single characters go through
// overflow.
class RoutingBuf final : public std::streambuf {
public:
    explicit RoutingBuf(int fd) : fd_(fd) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n <= 0) return 0;
        return static_cast<std::streamsize>(write_routed(fd_, s, static_cast<std::size_t>(n)));
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return write_routed(fd_, &ch, 1) == 1 ? c : traits_type::eof();
    }
    int sync() override { return 0; }

private:
    int fd_;
};

}  // namespace

std::string take_captured(CaptureBuffer& buf) {
    unregister_running_capture(buf);
    std::string bytes;
    LockGuard g(buf.lock);
    bytes.swap(buf.bytes);
    buf.closed = true;
    return bytes;
}

void mark_thread_panicked(CaptureBuffer& buf) {
    CaptureBuffer* b = &buf;
    while (b->enclosing) b = b->enclosing.get();
    b->thread_panicked.store(true);
}

CaptureRef set_output_capture(CaptureRef buf) {
    CaptureRef old = std::move(t_slot.buf);
    t_slot.buf = std::move(buf);
    t_raw = t_slot.buf.get();
    return old;
}

CaptureRef current_output_capture() { return t_slot.buf; }

CaptureBuffer* current_output_capture_raw() noexcept { return t_raw; }

std::size_t test_for_crash_report() noexcept {
    if (const CaptureBuffer* buf = t_raw) return buf->test_id;
    return t_left_test;
}

void install_stream_routing() {
    // Function-local statics: built once, on first use, thread-safely, and
    // never destroyed, so the streams stay usable during static destruction.
    static RoutingBuf* out = new RoutingBuf(1);
    static RoutingBuf* err = new RoutingBuf(2);
    static const bool installed = [] {
        // Whatever is still buffered on the way to descriptor 1 goes out
        // before the first direct write.
        std::cout.flush();
        std::fflush(stdout);
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
        std::clog.rdbuf(err);
        return true;
    }();
    (void)installed;
}

void register_running_capture(CaptureBuffer& buf) noexcept {
    for (std::size_t i = 0; i < kMaxRunningCaptures; ++i) {
        CaptureBuffer* expected = nullptr;
        if (g_running[i].load(std::memory_order_relaxed) == nullptr && g_running[i].compare_exchange_strong(expected, &buf)) {
            buf.running_slot = static_cast<int>(i);
            return;
        }
    }
}

const std::atomic<CaptureBuffer*>* running_capture_slots() noexcept { return g_running; }

void visit_running_captures(void (*visit)(CaptureBuffer& buf, void* arg), void* arg) noexcept {
    g_running_readers.fetch_add(1);
    for (std::atomic<CaptureBuffer*>& slot : g_running)
        if (CaptureBuffer* buf = slot.load()) visit(*buf, arg);
    g_running_readers.fetch_sub(1);
}

void set_output_spill(SpillFn spill, std::size_t at) {
    g_spill_at = at;
    g_spill = spill;
}

void write_stream(int fd, const char* data, std::size_t len) { (void)write_routed(fd, data, len); }

}  // namespace zevatest::rt
