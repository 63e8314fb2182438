// A shared object each thread may point at: the running test's check tally,
// its section path. Threads a test starts are given their starter's (the
// spawn hook); a scope sets one and puts the previous one back.
#pragma once

#include <memory>
#include <utility>

namespace zevatest::rt {

// One slot per thread for each `Tag`. get() returns a new reference;
// set() replaces the reference and returns the previous one. in_handler()
// reads the plain pointer beside it, which is trivially initialised, so a
// signal handler may read it without running the lazy set-up of the owning
// thread-local; it stays valid while the reference is set.
template <class T, class Tag>
class ThreadRef {
public:
    static std::shared_ptr<T> get() { return ref_; }
    static std::shared_ptr<T> set(std::shared_ptr<T> next) {
        raw_ = next.get();
        return std::exchange(ref_, std::move(next));
    }
    static T* in_handler() noexcept { return raw_; }

private:
    static inline thread_local std::shared_ptr<T> ref_;
    static inline constinit thread_local T* raw_ = nullptr;
};

}  // namespace zevatest::rt
