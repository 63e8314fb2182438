// Named POSIX worker threads and thread-spawn hooks.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zevatest::rt {

// The calling thread's name as reports show it ("main" for the thread that
// started the harness, "<unnamed>" for a thread the harness did not name).
const std::string& current_thread_name();
void set_current_thread_name(std::string name);

class JoinHandle {
public:
    JoinHandle() = default;
    JoinHandle(JoinHandle&&) noexcept;
    JoinHandle& operator=(JoinHandle&&) noexcept;
    ~JoinHandle();  // detaches a thread that was not joined
    // Waits for the thread; returns true when it ended by an escaped exception.
    bool join();
    bool joinable() const { return state_ != nullptr; }

    struct State;  // shared by the handle and the running thread

private:
    friend int spawn_named(std::string name, std::function<void()>& task, JoinHandle& out);
    State* state_ = nullptr;
};

// The stack size of the threads spawn_named starts: 2 MiB until set (the
// entry sets it from ZEVA_MIN_STACK, options/stack.hpp, before any starts).
void set_worker_stack_size(std::size_t bytes);

// Starts a thread named `name` (the OS name cut to 15 bytes) with the stack
// size set by set_worker_stack_size. Returns 0, having moved `task` into the
// thread and filled `out`; or the error number of pthread_create, leaving
// `task` with the caller.
int spawn_named(std::string name, std::function<void()>& task, JoinHandle& out);

// A function every harness worker thread, and every thread the spawn hook
// below starts, calls first (the test process sets one up for its crash
// handling). A worker offers `reserve`: kThreadReserve bytes that spawn_named
// maps above the worker's stack and that nothing else uses while the thread
// runs (none when the stack is the C library's). Other threads offer none
// (null, 0). Set the hook before any such thread starts; null for none.
using ThreadStartHook = void (*)(void* reserve, std::size_t size);
inline constexpr std::size_t kThreadReserve = 64 * 1024;
void set_thread_start_hook(ThreadStartHook hook);
void run_thread_start_hook(void* reserve = nullptr, std::size_t size = 0);
// True for the start routine of spawn_named's threads, which run the hook
// themselves (the spawn hook below leaves it to them).
bool is_worker_entry(void* (*start)(void*));

// The capture-inheriting spawn hook: once registered on a thread, every
// thread that thread starts (std::thread included) begins with the
// spawning thread's capture buffer, and inherits the hook.
void register_capture_spawn_hook();
bool capture_spawn_hook_registered();

}  // namespace zevatest::rt
