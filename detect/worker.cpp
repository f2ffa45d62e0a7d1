/*
 * Hands one RGBA frame at a time to a background thread and hands back the list of detections it
 * finds. submitRequest stores the frame and raises requestPending; run swaps that flag for busy
 * under the same lock, detects with the lock released, then publishes the list and raises
 * resultsReady, which collectResults clears. A caller should see isIdle first, because a second
 * submission replaces a frame that run has not yet taken.
 */
#include "detect/worker.h"

#include <memory>
#include <new>
#include <utility>

#include "detect/detect_frame.h"
#include "detect/face_candidate.h"
#include "detect/face_cascade.h"

namespace {
// Half of maxGroupedCandidates, so even a full buffer fits the grouping's label array.
constexpr int32_t candidateCapacity = 2048;

// Scratch for the scan and clustering, made on first use by each worker thread.
FaceCandidate* threadCandidateBuffer() {
    thread_local std::unique_ptr<FaceCandidate[]> buffer;
    // Runs inside run's try block: if the allocation throws, buffer stays null and the next
    // request tries again.
    if (!buffer)
        buffer.reset(new FaceCandidate[candidateCapacity]());
    return buffer.get();
}
}  // namespace

Worker::~Worker() { shutdown(); }

void Worker::start() {
    // Assigning over a std::thread that is still joinable would terminate the program.
    if (!thread.joinable())
        thread = std::thread(&Worker::run, this);
}

void Worker::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Changed under the lock so that run cannot test stop, miss the change and then sleep
        // through the notify.
        stop = true;
    }
    condition.notify_all();
    if (thread.joinable())
        thread.join();
}

bool Worker::isIdle() const {
    std::lock_guard<std::mutex> lock(mutex);
    return !requestPending && !busy;
}

void Worker::submitRequest(std::vector<uint8_t>&& rgbaBottomUp, int32_t w, int32_t h, float minFace,
                           float threshold) {
    // Outlives the locked scope, so an old frame's memory is freed after the mutex is released.
    std::vector<uint8_t> previous;
    {
        std::lock_guard<std::mutex> lock(mutex);
        previous.swap(requestPixels);
        requestPixels.swap(rgbaBottomUp);
        width = w;
        height = h;
        minFacePixels = minFace;
        scoreThreshold = threshold;
        requestPending = true;
    }
    condition.notify_all();
}

bool Worker::collectResults(std::vector<Detection>& out) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!resultsReady)
        return false;
    out = std::move(results);
    // A moved-from vector has an unspecified state, so it is emptied explicitly.
    results.clear();
    resultsReady = false;
    return true;
}

void Worker::run() {
    for (;;) {
        std::vector<uint8_t> pixels;
        int32_t w, h;
        float minFace, threshold;
        {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                // Tested before requestPending, so shutdown drops a request that has not been
                // taken.
                if (stop)
                    return;
                if (requestPending)
                    break;
                condition.wait(lock);
            }
            pixels = std::move(requestPixels);
            requestPixels.clear();
            w = width;
            h = height;
            minFace = minFacePixels;
            threshold = scoreThreshold;
            requestPending = false;
            busy = true;
        }

        // Outside the try block below: an exception thrown here would end the process.
        if (onRequestTaken)
            onRequestTaken();

        std::vector<Detection> output;
        // Nothing may escape the thread: a request that runs out of memory is answered with an
        // empty list and the worker carries on.
        try {
            // A smaller frame, such as 15 x 400, skips detection but still publishes an empty
            // list.
            if (w > 15 && h > 15)
                output = detectFrame(builtInFaceCascade(), pixels.data(), w, h, minFace, threshold,
                                     threadCandidateBuffer(), candidateCapacity);
        } catch (...) {
            output.clear();
        }

        {
            std::lock_guard<std::mutex> lock(mutex);
            results = std::move(output);
            busy = false;
            resultsReady = true;
        }
    }
}
