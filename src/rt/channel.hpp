// An unbounded multi-producer, single-consumer FIFO channel.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace zevatest::rt {

template <class T>
class Channel {
public:
    // Returns false (dropping the value) when the receiver is gone.
    bool send(T value) {
        {
            std::lock_guard<std::mutex> g(m_);
            if (closed_) return false;
            q_.push_back(std::move(value));
        }
        cv_.notify_one();
        return true;
    }
    T recv() {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [&] { return !q_.empty(); });
        T v = std::move(q_.front());
        q_.pop_front();
        return v;
    }
    std::optional<T> recv_timeout(std::chrono::steady_clock::duration d) {
        std::unique_lock<std::mutex> g(m_);
        if (!cv_.wait_for(g, d, [&] { return !q_.empty(); })) return std::nullopt;
        T v = std::move(q_.front());
        q_.pop_front();
        return v;
    }
    // The receiver is gone: later sends fail, queued values are dropped.
    void close() {
        std::deque<T> drop;
        std::lock_guard<std::mutex> g(m_);
        closed_ = true;
        drop.swap(q_);
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<T> q_;
    bool closed_ = false;
};

template <class T>
using ChannelRef = std::shared_ptr<Channel<T>>;

}  // namespace zevatest::rt
