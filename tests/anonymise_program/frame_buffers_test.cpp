// The second pass's picture buffers: never more out at once than the limit however many frames pass
// through (the memory of a long clip stays that of a few frames), used again once given back, and a
// stopping pass never left waiting for one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "anonymise/bounded_queue.h"
#include "anonymise/frame_buffers.h"

TEST(AnonymiseFrameBuffers, ManyFramesPassThroughTheSameFewBuffers) {
    constexpr size_t limit = 3, bytes = 64;
    FrameBuffers buffers(limit, bytes);
    BoundedQueue<std::vector<uint8_t>> drawn(1000);
    std::atomic<int> out{0};
    int mostOut = 0;
    std::set<const uint8_t*> seen;
    // The encoder's end: slower than the decoder, so the decoder must wait for buffers.
    std::thread writer([&] {
        std::vector<uint8_t> b;
        while (drawn.pop(b)) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            --out;
            buffers.giveBack(std::move(b));
        }
    });
    for (int frame = 0; frame < 300; ++frame) {
        std::vector<uint8_t> b;
        ASSERT_TRUE(buffers.take(b));
        ASSERT_EQ(b.size(), bytes);
        seen.insert(b.data());
        mostOut = std::max(mostOut, ++out);
        drawn.push(std::move(b));
    }
    drawn.close();
    writer.join();
    EXPECT_LE(mostOut, static_cast<int>(limit));
    EXPECT_LE(seen.size(), limit);
}

TEST(AnonymiseFrameBuffers, ClosingReleasesATakerWaitingForABuffer) {
    FrameBuffers buffers(1, 16);
    std::vector<uint8_t> held, waited;
    ASSERT_TRUE(buffers.take(held));
    std::atomic<bool> gaveUp{false};
    std::thread taker([&] { gaveUp = !buffers.take(waited); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(gaveUp);
    buffers.close();
    taker.join();
    EXPECT_TRUE(gaveUp);
}
