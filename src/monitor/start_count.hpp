// How many tests the test process has started, kept in a page the test
// process shares with the monitor. The scheduler counts a start there
// instead of writing a record for it, which spares a test one write; the
// count also travels with every record the test process writes, and the
// monitor reads it before each read of the event pipe (monitor.cpp).
#pragma once

#include "base/noncopyable.hpp"

#include <atomic>
#include <cstdint>

namespace zevatest::monitor {

class StartCount : NonCopyable {
public:
    StartCount();  // throws FatalError when the page cannot be mapped
    ~StartCount();

    // The test process: one more test starts; returns the new count.
    std::uint64_t add() noexcept { return count_->fetch_add(1, std::memory_order_release) + 1; }
    // Every record written before the start that made this count is in the
    // event pipe by the time the count can be seen.
    std::uint64_t get() const noexcept { return count_->load(std::memory_order_acquire); }

private:
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the count is shared between processes");
    std::atomic<std::uint64_t>* count_;
};

}  // namespace zevatest::monitor
