// Reaches into a Worker for tests and benchmarks, always under its lock: the waiting request, the
// protocol flags, and the hands of a thread that is not running. Not part of the plugin.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "detect/worker.h"

struct WorkerTestAccess {
    struct Flags {
        bool stop, requestPending, busy, resultsReady;
    };
    static Flags flags(const Worker& w) {
        std::lock_guard<std::mutex> lock(w.mutex);
        return {w.stop, w.requestPending, w.busy, w.resultsReady};
    }

    // The request waiting for the thread, as submitted.
    struct Request {
        std::vector<uint8_t> pixels;
        int32_t width, height;
        float minFacePixels, scoreThreshold;
    };
    static Request pendingRequest(const Worker& w) {
        std::lock_guard<std::mutex> lock(w.mutex);
        return {w.requestPixels, w.width, w.height, w.minFacePixels, w.scoreThreshold};
    }

    // Does what the thread does when it takes the request, without processing it: the worker is
    // idle again.
    static void dropRequest(Worker& w) {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.requestPending = false;
        w.requestPixels.clear();
    }

    static void setStop(Worker& w) {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.stop = true;
    }
};
