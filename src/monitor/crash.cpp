// Crash records from signal handlers and exit().
#include "monitor/crash.hpp"

#include "base/mutex.hpp"
#include "monitor/wire.hpp"
#include "rt/capture.hpp"
#include "rt/thread.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace zevatest::monitor::crash {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Enough for the handler and the C library calls it makes, with room for
// a sanitizer's frames; a worker's reserve (rt::kThreadReserve) is this size.
constexpr std::size_t kAltStackSize = rt::kThreadReserve;

// Written once by install(), before any test thread exists; read by the
// handlers.
int g_fd = -1;
// 0: no record yet; 1: a thread is writing it; 2: written.
std::atomic<int> g_record{0};

// Whether the calling thread has its alternate signal stack.
constinit thread_local bool t_has_alt_stack = false;

// Threads other than the harness's workers take their alternate stack from
// a pool: a thread returns its stack when it ends, so a run of many such
// threads allocates only as many as run at once.
struct AltStackPool {
    Mutex lock;
    std::vector<void*> free ZEVA_GUARDED_BY(lock);
};
AltStackPool* g_pool = nullptr;  // never freed: the test process ends with _exit

struct PooledAltStack {
    void* mem = nullptr;
    ~PooledAltStack() {
        if (mem == nullptr) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        (void)sigaltstack(&off, nullptr);
        LockGuard g(g_pool->lock);
        g_pool->free.push_back(mem);
    }
};
thread_local PooledAltStack t_pooled_alt_stack;

bool set_alt_stack(void* mem, std::size_t size) {
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = size;
    return sigaltstack(&ss, nullptr) == 0;
}

// The start hook. A worker offers the reserve mapped with its stack, which
// is reused only after the thread is joined: nothing to give back and no
// system call when the thread ends.
void give_thread_alt_stack(void* reserve, std::size_t size) {
    if (t_has_alt_stack) return;
    if (reserve != nullptr) {
        t_has_alt_stack = set_alt_stack(reserve, size);
        return;
    }
    void* mem = nullptr;
    {
        LockGuard g(g_pool->lock);
        if (!g_pool->free.empty()) {
            mem = g_pool->free.back();
            g_pool->free.pop_back();
        }
    }
    if (mem == nullptr) {
        // Not malloc: its first call on a new thread attaches the thread to
        // an arena, which costs more than the test it runs.
        mem = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mem == MAP_FAILED) return;  // no stack: a stack overflow then goes unrecorded
    }
    if (!set_alt_stack(mem, kAltStackSize)) {
        LockGuard g(g_pool->lock);
        g_pool->free.push_back(mem);
        return;
    }
    t_pooled_alt_stack.mem = mem;
    t_has_alt_stack = true;
}

// Other threads of the test may be appending: hold them off if the lock is
// free. If this thread died while holding it, read anyway (hence no
// analysis here); a test that wrecked its own buffer can only garble its
// own record.
void write_crash_output(int fd, rt::CaptureBuffer& buf) noexcept ZEVA_NO_THREAD_SAFETY_ANALYSIS {
    const bool locked = buf.lock.try_lock();
    wire::write_crash_output(fd, buf.bytes.data(), buf.bytes.size());
    if (locked) buf.lock.unlock();
}

// Writes the record once per process. A second thread that gets here while
// the first is writing waits a while for it, so the record is not cut off
// by the process ending under it.
void write_record(wire::Cause cause, int number) noexcept {
    int expected = 0;
    if (!g_record.compare_exchange_strong(expected, 1)) {
        for (int i = 0; i < 2000 && g_record.load() != 2; ++i) {
            const timespec ms{0, 1000000};
            ::nanosleep(&ms, nullptr);
        }
        return;
    }
    rt::CaptureBuffer* buf = rt::capture_for_crash_report();
    wire::write_crash_begin(g_fd, buf != nullptr ? buf->test_id : rt::CaptureBuffer::kNoTest, cause, number);
    write_captured(g_fd, buf);
    wire::write_crash_end(g_fd);
    g_record.store(2);
}

void on_fatal_signal(int sig, siginfo_t*, void*) {
    write_record(wire::Cause::Signal, sig);
    // The default action ends the process: the signal raised here is
    // blocked until the handler returns; a fault re-executes its
    // instruction and faults again.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    (void)sigaction(sig, &dfl, nullptr);
    (void)raise(sig);
}

// exit() from a test: record it and end at once, without running static
// destructors under the feet of the threads that are still running.
void on_exit_called(int status, void*) {
    write_record(wire::Cause::Exit, status);
    ::_exit(status);
}

}  // namespace

void write_captured(int fd, rt::CaptureBuffer* buf) noexcept {
    // Inside zevatest::capture_output the buffer is nested in the test's:
    // the record holds the test's output first, then the nested captures'.
    rt::CaptureBuffer* chain[16];
    std::size_t depth = 0;
    for (rt::CaptureBuffer* b = buf; b != nullptr && depth < 16; b = b->enclosing.get()) chain[depth++] = b;
    while (depth > 0) write_crash_output(fd, *chain[--depth]);
}

void install(int fd) {
    g_fd = fd;
    g_pool = new AltStackPool();
    give_thread_alt_stack(nullptr, 0);
    rt::set_thread_start_hook(&give_thread_alt_stack);
    for (int sig : kSignals) {
        struct sigaction sa {};
        sa.sa_sigaction = &on_fatal_signal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        (void)sigaction(sig, &sa, nullptr);
    }
    (void)::on_exit(&on_exit_called, nullptr);
}

}  // namespace zevatest::monitor::crash
