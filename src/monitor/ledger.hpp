// The ledger of one test process: which of its tests have started and which
// have completed, with their verdicts, in memory it shares with the monitor.
// The test process writes it with plain stores, no system call, so a write
// to a wrong descriptor cannot reach it and an _exit or a SIGKILL cannot
// lose it. The pipes still carry what does not fit (a result's message and
// output); the ledger is what the monitor checks them against.
//
// Its layout is in PROTOCOL.md. Each mark is stored before the record it
// vouches for is written, so a record the ledger does not vouch for was
// forged.
#pragma once

#include "base/noncopyable.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zevatest::monitor {

// Who began the test process's crash record, and why.
struct CrashNote {
    std::uint64_t test = 0;  // CaptureBuffer::kNoTest for a thread of no test
    std::uint8_t cause = 0;  // a wire::Cause, never 0
    std::int32_t number = 0;
};

enum class Mark : std::uint8_t { None = 0, Passed = 1, Failed = 2, Ignored = 3, Benchmarked = 4 };

class Ledger : NonCopyable {
public:
    // Room for `tests` tests; throws FatalError when the memory cannot be
    // mapped.
    explicit Ledger(std::size_t tests);
    ~Ledger();

    std::size_t size() const noexcept { return tests_; }

    // ---- the test process ----

    // One more test starts; returns the new count.
    std::uint64_t start() noexcept { return head_->started.fetch_add(1, std::memory_order_release) + 1; }
    // The test at `slot` completed with `mark` (never Mark::None).
    void complete(std::size_t slot, Mark mark) noexcept {
        if (slot < tests_) marks_[slot].store(static_cast<std::uint8_t>(mark), std::memory_order_release);
    }
    // Every test of the plan has completed; no test starts any more.
    void finish() noexcept { head_->finished.store(1, std::memory_order_release); }
    // The crash handler, before it writes the crash record (once per
    // process). Async-signal-safe.
    void crashed(const CrashNote& note) noexcept {
        head_->crash_test.store(note.test, std::memory_order_relaxed);
        head_->crash_number.store(note.number, std::memory_order_relaxed);
        head_->crash_cause.store(note.cause, std::memory_order_release);
    }

    // ---- the monitor ----

    std::uint64_t started() const noexcept { return head_->started.load(std::memory_order_acquire); }
    // A byte that is not a Mark reads as Mark::None.
    Mark mark(std::size_t slot) const noexcept {
        if (slot >= tests_) return Mark::None;
        const std::uint8_t m = marks_[slot].load(std::memory_order_acquire);
        return m <= static_cast<std::uint8_t>(Mark::Benchmarked) ? static_cast<Mark>(m) : Mark::None;
    }
    bool finished() const noexcept { return head_->finished.load(std::memory_order_acquire) == 1; }
    std::optional<CrashNote> crash() const noexcept {
        const std::uint8_t cause = head_->crash_cause.load(std::memory_order_acquire);
        if (cause == 0) return std::nullopt;
        return CrashNote{head_->crash_test.load(std::memory_order_relaxed), cause,
                         head_->crash_number.load(std::memory_order_relaxed)};
    }

private:
    struct Head {
        std::atomic<std::uint64_t> started;
        std::atomic<std::uint32_t> finished;
        std::atomic<std::uint64_t> crash_test;
        std::atomic<std::int32_t> crash_number;
        std::atomic<std::uint8_t> crash_cause;
    };
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the ledger is shared between processes");
    static_assert(std::atomic<std::int32_t>::is_always_lock_free, "the ledger is shared between processes");
    static_assert(std::atomic<std::uint8_t>::is_always_lock_free, "the ledger is shared between processes");

    std::size_t tests_;
    std::size_t bytes_;
    Head* head_;
    std::atomic<std::uint8_t>* marks_;
};

}  // namespace zevatest::monitor
