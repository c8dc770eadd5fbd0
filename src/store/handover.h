#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace store {

// Items made on one thread and taken in order on another, at most `most`
// of them waiting: the maker waits for room, the taker for an item. What the
// maker threw reaches the taker after the items made before it. The taker
// closing the handover (it stops reading) stops the maker at its next wait.
template <typename Item> class Handover {
public:
    explicit Handover(size_t most)
        : most_(most)
    {
    }
    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;

    // Runs make on the maker's thread, then ends the handover, with what
    // make threw if it threw.
    template <typename Make> void makeAll(Make&& make)
    {
        std::exception_ptr failure;
        try {
            make();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(mutex_);
        failure_ = failure;
        ended_ = true;
        changed_.notify_all();
    }
    // Waits until another item may be put; false once the taker closed.
    bool room()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return closed() || items_.size() < most_; });
        return !closed();
    }
    void put(Item item)
    {
        const std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        changed_.notify_all();
    }
    // Whether the taker closed: for a maker in the middle of an item.
    bool closed() const { return closed_.load(std::memory_order_relaxed); }

    // The next item, waiting for it; none once the maker is done, after
    // throwing again what it threw.
    std::optional<Item> take()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !items_.empty() || ended_; });
        if (items_.empty()) {
            if (failure_)
                std::rethrow_exception(failure_);
            return std::nullopt;
        }
        std::optional<Item> item(std::move(items_.front()));
        items_.pop_front();
        changed_.notify_all();
        return item;
    }
    void close()
    {
        // Set under the lock, so that a maker about to wait sees it.
        const std::lock_guard lock(mutex_);
        closed_.store(true, std::memory_order_relaxed);
        changed_.notify_all();
    }

private:
    const size_t most_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> items_;
    bool ended_ = false;
    std::atomic<bool> closed_{false};
    std::exception_ptr failure_;
};

} // namespace store
