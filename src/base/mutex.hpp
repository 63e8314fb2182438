// std::mutex and std::lock_guard as clang's thread-safety analysis sees
// them: the standard library's carry no annotations.
#pragma once

#include "base/noncopyable.hpp"
#include "base/thread_annotations.hpp"

#include <mutex>

namespace zevatest {

// Also BasicLockable, for std::condition_variable_any.
class ZEVA_CAPABILITY("mutex") Mutex {
public:
    void lock() ZEVA_ACQUIRE() { m_.lock(); }
    bool try_lock() ZEVA_TRY_ACQUIRE(true) { return m_.try_lock(); }
    void unlock() ZEVA_RELEASE() { m_.unlock(); }

private:
    std::mutex m_;
};

// Holds a Mutex for its lifetime.
class ZEVA_SCOPED_CAPABILITY LockGuard : NonCopyable {
public:
    explicit LockGuard(Mutex& m) ZEVA_ACQUIRE(m) : m_(m) { m_.lock(); }
    ~LockGuard() ZEVA_RELEASE() { m_.unlock(); }

private:
    Mutex& m_;
};

// Holds a Mutex for its lifetime if it was free: for code that goes on
// either way, such as a crash handler reading what a dead thread may hold.
// Invisible to the analysis: what such code reads is not guarded.
class TryLockGuard : NonCopyable {
public:
    explicit TryLockGuard(Mutex& m) ZEVA_NO_THREAD_SAFETY_ANALYSIS : m_(m), owns_(m.try_lock()) {}
    ~TryLockGuard() ZEVA_NO_THREAD_SAFETY_ANALYSIS {
        if (owns_) m_.unlock();
    }

private:
    Mutex& m_;
    bool owns_;
};

}  // namespace zevatest
