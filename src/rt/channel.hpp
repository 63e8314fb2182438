// An unbounded multi-producer, single-consumer FIFO channel.
#pragma once

#include "base/mutex.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <optional>

namespace zevatest::rt {

template <class T>
class Channel {
public:
    // Returns false (dropping the value) when the receiver is gone.
    bool send(T value) {
        {
            LockGuard g(m_);
            if (closed_) return false;
            q_.push_back(std::move(value));
        }
        cv_.notify_one();
        return true;
    }
    T recv() {
        LockGuard g(m_);
        while (q_.empty()) cv_.wait(m_);
        return pop_front();
    }
    std::optional<T> recv_timeout(std::chrono::steady_clock::duration d) {
        const auto deadline = std::chrono::steady_clock::now() + d;
        LockGuard g(m_);
        while (q_.empty()) {
            if (cv_.wait_until(m_, deadline) == std::cv_status::timeout && q_.empty()) return std::nullopt;
        }
        return pop_front();
    }
    // The receiver is gone: later sends fail, queued values are dropped.
    void close() {
        std::deque<T> drop;
        LockGuard g(m_);
        closed_ = true;
        drop.swap(q_);
    }

private:
    T pop_front() ZEVA_REQUIRES(m_) {
        T v = std::move(q_.front());
        q_.pop_front();
        return v;
    }

    Mutex m_;
    // Waits on m_ itself: the analysis then sees m_ held across the wait.
    std::condition_variable_any cv_;
    std::deque<T> q_ ZEVA_GUARDED_BY(m_);
    bool closed_ ZEVA_GUARDED_BY(m_) = false;
};

template <class T>
using ChannelRef = std::shared_ptr<Channel<T>>;

}  // namespace zevatest::rt
