// The detection worker: one background thread per effect instance that turns one submitted RGBA
// frame at a time into a list of detections. The render thread submits only while the worker is
// idle and polls for results; the worker never calls back. Every field below the thread is guarded
// by `mutex`; pixels and results cross it by move.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "detect/detection.h"

class Worker {
public:
    Worker() = default;
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void start();
    // Stop protocol: flag under the lock, wake and join outside it. A request in progress is
    // finished and published first. Safe to call more than once.
    void shutdown();

    // Render-thread side.
    bool isIdle() const;
    // The caller has seen isIdle(); only the render thread submits, so no re-check is needed.
    // minFace and threshold come from faceSearch (detect/face_search.h).
    void submitRequest(std::vector<uint8_t>&& rgbaBottomUp, int32_t w, int32_t h, float minFace, float threshold);
    // Takes the published list if there is one the caller has not seen yet.
    bool collectResults(std::vector<Detection>& out);

    // Called on the worker thread, unlocked, after a request is taken and before it is processed;
    // lets tests hold the worker busy. Set it before start().
    std::function<void()> onRequestTaken;

private:
    friend struct WorkerTestAccess;

    void run();

    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable condition;
    bool stop = false;
    bool requestPending = false;
    bool busy = false;
    bool resultsReady = false;
    std::vector<uint8_t> requestPixels;
    int32_t width = 0;
    int32_t height = 0;
    float minFacePixels = 0.0f;
    float scoreThreshold = 0.0f;
    std::vector<Detection> results;
};
