/*
 * Serializes frames on the crash pipe across threads with a lock that spins on the kernel thread
 * id. A thread that already holds it gets it again and only deepens the count, so a handler that
 * interrupts its own writing, or a crash inside it, does not wait on itself. Each frame writer
 * holds the lock for just its one frame.
 */
#include "monitor/crash_pipe.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

namespace zevatest::monitor::crash_pipe {

namespace {

// The thread holding the pipe (0: none), and how deep.
std::atomic<long> g_owner{0};
int g_depth = 0;  // touched only by the owner

long this_thread() noexcept { return ::syscall(SYS_gettid); }

}  // namespace

Hold::Hold() noexcept : nested_(false) {
    const long self = this_thread();
    if (g_owner.load() == self) {
        nested_ = true;
    } else {
        long expected = 0;
        // On failure compare_exchange_weak stores the current owner into `expected`, so it is
        // reset to 0 before each retry, with a 100 µs sleep in between.
        while (!g_owner.compare_exchange_weak(expected, self)) {
            expected = 0;
            const timespec pause{0, 100000};
            ::nanosleep(&pause, nullptr);
        }
    }
    ++g_depth;
}

Hold::~Hold() {
    // Only the outermost Hold, when the depth returns to 0, gives the pipe back.
    if (--g_depth == 0) g_owner.store(0);
}

void begin(int fd, std::size_t test_id, wire::Cause cause, int number) noexcept {
    const Hold h;
    wire::write_crash_begin(fd, test_id, cause, number);
}

void output(int fd, const char* data, std::size_t len) noexcept {
    const Hold h;
    wire::write_crash_output(fd, data, len);
}

void end(int fd) noexcept {
    const Hold h;
    wire::write_crash_end(fd);
}

}  // namespace zevatest::monitor::crash_pipe
