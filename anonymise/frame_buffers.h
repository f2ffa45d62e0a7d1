// The picture buffers of a pass, lent out and given back: at most `limit` are out at once, so the
// frames between the stages of a pass stay a fixed amount of memory however long the clip, and a
// given-back buffer is used again instead of a fresh one being cleared and faulted in every frame.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class FrameBuffers {
public:
    FrameBuffers(size_t limit, size_t bytes) : limit(limit), bytes(bytes) {}

    // Waits while `limit` buffers are out; false once closed. `buffer` then holds `bytes` bytes
    // whose content is left from its last use.
    bool take(std::vector<uint8_t>& buffer) {
        std::unique_lock<std::mutex> lock(mutex);
        hasRoom.wait(lock, [&] { return lent < limit || closed; });
        if (closed)
            return false;
        ++lent;
        if (!spare.empty()) {
            buffer = std::move(spare.back());
            spare.pop_back();
        }
        lock.unlock();
        buffer.resize(bytes);
        return true;
    }
    // A taken buffer, once its frame is written.
    void giveBack(std::vector<uint8_t>&& buffer) {
        std::lock_guard<std::mutex> lock(mutex);
        if (lent > 0)
            --lent;
        if (buffer.size() == bytes)
            spare.push_back(std::move(buffer));
        hasRoom.notify_one();
    }
    // Waiting takers give up: the pass is stopping.
    void close() {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        hasRoom.notify_all();
    }

private:
    size_t limit, bytes;
    size_t lent = 0;
    bool closed = false;
    std::vector<std::vector<uint8_t>> spare;
    std::mutex mutex;
    std::condition_variable hasRoom;
};
