/*
 * Drives a worker thread through its public calls: start, submit one matte, poll until a result
 * can be collected, then shut down or destroy. The flags and the pending request are read through
 * a test accessor where the public calls can't show them. The tests fix the hand-over rules: a
 * result is collected once, a newer one replaces it, and a stop lets a running request finish but
 * drops one not yet taken.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "detect/worker.h"
#include "tests/support/worker_access.h"

using namespace std::chrono_literals;

namespace {

// w x h RGBA8 pixels, bottom row first, with an opaque left half: a usable matte, so a request
// that is processed always yields at least one body.
std::vector<uint8_t> halfMatte(int32_t w, int32_t h) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 80);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            rgba[(static_cast<size_t>(y) * w + x) * 4 + 3] = x < w / 2 ? 255 : 0;
    return rgba;
}

// Polls once a millisecond and gives up after 20 seconds, so a worker that never publishes fails
// the assertion instead of looping for ever.
bool waitForResults(Worker& worker, std::vector<Detection>& out) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (worker.collectResults(out))
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

}  // namespace

TEST(Worker, RequestsBelowSixteenPixelsAreAnsweredWithAnEmptyList) {
    struct Case {
        int32_t w, h;
        bool empty;
    };
    // Puts each dimension in turn at 15 and at 16 with the other at 200, so one short side is
    // enough for the empty answer and 16 itself is still processed.
    const Case cases[] = {{15, 200, true}, {200, 15, true}, {16, 200, false}, {200, 16, false}};
    Worker worker;
    worker.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        ASSERT_TRUE(worker.isIdle());
        worker.submitRequest(halfMatte(c.w, c.h), c.w, c.h, 12.0f, 2.0f);
        // Starts with a dummy entry, so an empty list afterwards proves that collecting replaced
        // the old contents.
        std::vector<Detection> found{{0, 0, 0, 0, Face}};
        ASSERT_TRUE(waitForResults(worker, found));
        EXPECT_EQ(found.empty(), c.empty);
        EXPECT_FALSE(worker.collectResults(found));
    }
}

TEST(Worker, ANewPublicationReplacesAnUncollectedOne) {
    Worker worker;
    worker.start();
    worker.submitRequest(halfMatte(15, 15), 15, 15, 12.0f, 2.0f);
    // Waits for idleness only, because waitForResults would collect the very list that has to stay
    // uncollected here.
    while (!worker.isIdle())
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(WorkerTestAccess::flags(worker).resultsReady);
    // Submitted without collecting the empty list first.
    worker.submitRequest(halfMatte(64, 64), 64, 64, 12.0f, 2.0f);
    while (!worker.isIdle())
        std::this_thread::sleep_for(1ms);
    std::vector<Detection> found;
    ASSERT_TRUE(worker.collectResults(found));
    EXPECT_FALSE(found.empty());
    EXPECT_FALSE(worker.collectResults(found));
}

TEST(Worker, DestructionWhileIdleReturns) {
    auto worker = std::make_unique<Worker>();
    worker->start();
    // The reset runs on a second thread so that this one can time it; not finishing within ten
    // seconds counts as a failure.
    auto destroyed = std::async(std::launch::async, [&] { worker.reset(); });
    EXPECT_EQ(destroyed.wait_for(10s), std::future_status::ready);
}

TEST(Worker, ShutdownWhileBusyWaitsForThePublication) {
    std::promise<void> taken, release;
    std::shared_future<void> released = release.get_future().share();
    Worker worker;
    // Signals that the request was taken, then holds the worker until the test releases it. A
    // promise can be set only once, so this hook serves a single request.
    worker.onRequestTaken = [&] {
        taken.set_value();
        released.wait();
    };
    worker.start();
    worker.submitRequest(halfMatte(32, 32), 32, 32, 12.0f, 2.0f);
    taken.get_future().wait();

    auto stopped = std::async(std::launch::async, [&] { worker.shutdown(); });
    while (!WorkerTestAccess::flags(worker).stop)
        std::this_thread::sleep_for(1ms);
    // The request in progress holds the shutdown until it is published.
    EXPECT_EQ(stopped.wait_for(50ms), std::future_status::timeout);
    release.set_value();
    stopped.get();
    EXPECT_FALSE(WorkerTestAccess::flags(worker).busy);
    std::vector<Detection> found;
    ASSERT_TRUE(worker.collectResults(found));
    EXPECT_FALSE(found.empty());
}

TEST(Worker, StopWithAPendingRequestExitsWithoutProcessingIt) {
    Worker worker;
    bool processed = false;
    worker.onRequestTaken = [&] { processed = true; };
    worker.submitRequest(halfMatte(32, 32), 32, 32, 12.0f, 2.0f);
    // Both the request and the stop flag must be in place before start, or the thread could take
    // the request first.
    WorkerTestAccess::setStop(worker);
    // The thread wakes to find both flags set.
    worker.start();
    worker.shutdown();
    EXPECT_FALSE(processed);
    EXPECT_TRUE(WorkerTestAccess::flags(worker).requestPending);
    EXPECT_FALSE(WorkerTestAccess::flags(worker).resultsReady);
    EXPECT_EQ(WorkerTestAccess::pendingRequest(worker).pixels.size(), 32u * 32u * 4u);
}
