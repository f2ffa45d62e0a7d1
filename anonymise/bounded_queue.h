// A queue between two threads that holds at most `capacity` items: the producer waits when it is
// full, which bounds the memory a pass holds however long the clip.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

template <class T>
class BoundedQueue {
public:
    explicit BoundedQueue(size_t capacity) : capacity(capacity) {}

    // False when the queue was closed, and the item was not taken.
    bool push(T item) {
        std::unique_lock<std::mutex> lock(mutex);
        hasRoom.wait(lock, [&] { return items.size() < capacity || closed; });
        if (closed)
            return false;
        items.push_back(std::move(item));
        hasItem.notify_one();
        return true;
    }
    // False once the queue is closed and empty.
    bool pop(T& item) {
        std::unique_lock<std::mutex> lock(mutex);
        hasItem.wait(lock, [&] { return !items.empty() || closed; });
        if (items.empty())
            return false;
        item = std::move(items.front());
        items.pop_front();
        hasRoom.notify_one();
        return true;
    }
    // No more items will come; waiting consumers drain what is left, producers give up.
    void close() {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        hasItem.notify_all();
        hasRoom.notify_all();
    }

private:
    size_t capacity;
    std::deque<T> items;
    bool closed = false;
    std::mutex mutex;
    std::condition_variable hasItem, hasRoom;
};
