#pragma once

#include "store/handover.h"

#include <cstddef>
#include <optional>
#include <thread>
#include <utility>

#include <pthread.h>

namespace store {

// A thread that reads ahead of the one taking what it reads: make runs on
// it, putting its items into the handover it is given (room(), put(), and
// closed() for a maker in the middle of an item), at most `ahead` of them
// waiting. The taker takes them in order; what make threw reaches the taker
// after the items made before it. Destroying the reader closes the handover,
// which stops make at its next wait, and waits for the thread to end: what
// make reads through (a connection, a cursor) must outlive the reader, so it
// is the last member of the class that holds it.
//
// The store's threads, and those of the readers built on it, are
// std::threads: they run no event loop and own no QObject, so QThread's
// machinery would buy nothing; a std::thread needs nothing of Qt (the store
// links only Qt6::Core and SQLite), its failures cross over as a
// std::exception_ptr, and it is joined here on leaving, as a QThread would
// have to be waited for before being destroyed.
template <typename Item> class ReaderThread {
public:
    // name shows in top -H and the profilers; at most 15 characters.
    template <typename Make>
    ReaderThread(const char* name, size_t ahead, Make&& make)
        : items_(ahead)
        , thread_([this, name, make = std::forward<Make>(make)]() mutable {
            pthread_setname_np(pthread_self(), name);
            items_.makeAll([&] { make(items_); });
        })
    {
    }
    ~ReaderThread()
    {
        items_.close();
        thread_.join();
    }
    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;

    // The next item, waiting for it; none once make is done, after throwing
    // again what it threw.
    std::optional<Item> take() { return items_.take(); }

private:
    Handover<Item> items_;
    std::thread thread_; // last: it starts once the handover is there
};

} // namespace store
