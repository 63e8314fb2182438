/*
 * Writes the calling thread's stack as raw hex addresses to crash output, using only fixed-size
 * buffers so that it can run inside a signal handler. warm_up must run first: it fixes g_enabled
 * and pays the unwinder's first-call cost. write skips the handler's own frames by locating the
 * interrupted program counter among them. Without execinfo.h, write outputs nothing.
 */
#include "monitor/backtrace.hpp"

#include "monitor/crash_pipe.hpp"

#include <cstdint>
#include <ucontext.h>
#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define ZEVA_HAVE_BACKTRACE 1
#endif

namespace zevatest::monitor::backtrace {

namespace {

#ifdef ZEVA_HAVE_BACKTRACE
// Where the signal interrupted the thread, when this machine's context
// layout is known.
std::uintptr_t interrupted_at(const void* context) noexcept {
    if (context == nullptr) return 0;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    // An unknown layout gives 0, and write then prints every frame from index 0.
    return 0;
#endif
}
#endif

// A line under construction, without allocating.
struct Line {
    char buf[256];
    std::size_t len = 0;
    // Text past 256 bytes is silently dropped.
    void add(const char* text) noexcept {
        while (*text != '\0' && len < sizeof buf) buf[len++] = *text++;
    }
    void add_hex(std::uintptr_t n) noexcept {
        // 16 hex digits hold a 64-bit address. Digits come out lowest first and are copied back in
        // reverse: 0x1a2b fills "b2a1" and writes "0x1a2b".
        char digits[2 * sizeof n];
        std::size_t k = 0;
        do {
            digits[k++] = "0123456789abcdef"[n % 16];
            n /= 16;
        } while (n != 0);
        add("0x");
        while (k > 0 && len < sizeof buf) buf[len++] = digits[--k];
    }
};

// Set once, before any handler runs.
bool g_enabled = true;

}  // namespace

void warm_up(bool enabled) noexcept {
    g_enabled = enabled;
    if (!enabled) return;
#ifdef ZEVA_HAVE_BACKTRACE
    // A one-frame backtrace is enough to load the unwinder outside any handler.
    void* warm[1];
    (void)::backtrace(warm, 1);
#endif
}

void write(int fd, const void* context, const char* whose) noexcept {
    if (!g_enabled) return;
#ifdef ZEVA_HAVE_BACKTRACE
    void* frames[64];
    // At most 64 frames are taken; a deeper stack loses its outermost ones.
    const int n = ::backtrace(frames, 64);
    Line head;
    head.add(kHeading.data());
    head.add(whose);
    head.add(":\n");
    crash_pipe::output(fd, head.buf, head.len);
    // The frames before the interrupted one are the handler's own.
    int first = 0;
    const std::uintptr_t pc = interrupted_at(context);
    // The last frame equal to pc wins. When pc is 0 or not found, first stays 0 and every frame is
    // written.
    for (int i = 0; i < n; ++i)
        if (pc != 0 && reinterpret_cast<std::uintptr_t>(frames[i]) == pc) first = i;
    for (int i = first; i < n; ++i) {
        Line line;
        line.add("  ");
        line.add_hex(reinterpret_cast<std::uintptr_t>(frames[i]));
        line.add("\n");
        crash_pipe::output(fd, line.buf, line.len);
    }
#else
    (void)fd;
    (void)context;
    (void)whose;
#endif
}

}  // namespace zevatest::monitor::backtrace
