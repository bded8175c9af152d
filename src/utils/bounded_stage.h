#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace qpos {

// One stage of a pipeline: items handed over with push() wait in a queue of
// at most `bound`, and a thread of the stage's own takes them in the order
// they came. A long-lived stage keeps its thread (the pool's threads are for
// jobs; the work a stage waits on runs there). The bound counts items, or
// what `weight` says each takes (bytes, for a stage of byte arrays); the one
// being handled is not counted.
//  - push() blocks while the bound is reached; false once the stage stopped.
//  - offer() never blocks, for a producer that must not wait (a socket read
//    on the window's thread): it takes the item even past the bound and
//    says how much room is left. Such a producer asks room() first and
//    keeps to it.
//  - close(): no more items; the thread handles what waits, calls
//    `drained`, ends; close() then throws what stopped the stage, as thrown.
//    end() is the same without the wait: a failure stays for rethrow().
//  - cancel(): the thread ends once the item it holds is handled; what
//    still waits is given back, unhandled.
//  - A failure thrown by `item` or `drained` stops the stage: push() answers
//    false and rethrow() / close() throw it to the consumer.
// `stopped` is called last on the stage's thread however it ended (what
// the thread opened ends there).
template <typename T>
class BoundedStage {
public:
    struct Handlers {
        std::function<void(T&)> item;
        std::function<void()> drained = {};
        std::function<void()> stopped = {};
        // How much of the bound an item takes; 1 when not given. An item's
        // weight does not change while it waits.
        std::function<std::size_t(const T&)> weight = {};
    };

    BoundedStage(std::size_t bound, Handlers handlers)
        : bound_(bound == 0 ? 1 : bound), handlers_(std::move(handlers)), thread_([this] { loop(); }) {}
    ~BoundedStage() { cancel(); }
    BoundedStage(const BoundedStage&) = delete;
    BoundedStage& operator=(const BoundedStage&) = delete;

    bool push(T item) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return stopped() || load_ < bound_; });
        if (stopped() || closed_) return false;
        load_ += weight(item);
        waiting_.push_back(std::move(item));
        wake_.notify_one();
        return true;
    }

    // The room left once the item waits (0 at or past the bound); nothing,
    // and the item dropped, once the stage takes no more (stopped, closed).
    std::optional<std::size_t> offer(T item) {
        std::lock_guard lock(mutex_);
        if (stopped() || closed_) return std::nullopt;
        load_ += weight(item);
        waiting_.push_back(std::move(item));
        wake_.notify_one();
        return roomLeft();
    }

    // The room left now; nothing once the stage takes no more.
    std::optional<std::size_t> room() const {
        std::lock_guard lock(mutex_);
        if (stopped() || closed_) return std::nullopt;
        return roomLeft();
    }

    void end() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        wake_.notify_one();
    }

    void close() {
        end();
        join();
        rethrow();
    }

    std::deque<T> cancel() {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        wake_.notify_one();
        room_.notify_all();
        join();
        std::lock_guard lock(mutex_);
        load_ = 0;
        return std::exchange(waiting_, {});
    }

    void rethrow() const {
        std::exception_ptr error;
        {
            std::lock_guard lock(mutex_);
            error = error_;
        }
        if (error) std::rethrow_exception(error);
    }

    bool failed() const {
        std::lock_guard lock(mutex_);
        return bool(error_);
    }

private:
    bool stopped() const { return cancelled_ || bool(error_); }
    std::size_t roomLeft() const { return load_ < bound_ ? bound_ - load_ : 0; }
    std::size_t weight(const T& item) const { return handlers_.weight ? handlers_.weight(item) : 1; }

    void join() {
        std::lock_guard lock(joinMutex_);
        if (thread_.joinable()) thread_.join();
    }

    void loop() {
        try {
            drain();
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                error_ = std::current_exception();
            }
            room_.notify_all();
        }
        if (handlers_.stopped) handlers_.stopped();
    }

    void drain() {
        for (;;) {
            T next;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return cancelled_ || closed_ || !waiting_.empty(); });
                if (cancelled_) return;
                if (waiting_.empty()) break;
                next = std::move(waiting_.front());
                waiting_.pop_front();
                load_ -= weight(next);
            }
            room_.notify_one();
            handlers_.item(next);
        }
        if (handlers_.drained) handlers_.drained();
    }

    const std::size_t bound_;
    const Handlers handlers_;
    mutable std::mutex mutex_;
    std::mutex joinMutex_;
    std::condition_variable wake_;  // an item, the close, or the cancel
    std::condition_variable room_;  // an item taken, a failure, or the cancel
    std::deque<T> waiting_;
    std::size_t load_ = 0;  // the weight of what waits
    bool closed_ = false;
    bool cancelled_ = false;
    std::exception_ptr error_;
    std::thread thread_;  // last: started once the rest is made
};

}  // namespace qpos
