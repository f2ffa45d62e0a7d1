// The first pass's finished frames handed to the second pass while both run: the first gives each
// frame's faces and signature as soon as it has them, in order; the second takes the frames' covers
// as their stretch of tracks becomes final, and tracks on its own thread so the first never waits.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "anonymise/chunk_tracks.h"

class CoverFeed {
public:
    CoverFeed(int32_t width, int32_t height, const ClipTracking& tracking) : tracks(width, height, tracking) {}

    // The first pass: the next frame, then either the end or a failure.
    void add(int64_t pts, double time, const std::vector<FaceBox>& faces, const FrameSignature& signature,
             const PictureMotion& motion) {
        std::lock_guard<std::mutex> lock(mutex);
        pending.push_back({pts, time, faces, signature, motion});
        changed.notify_one();
    }
    void finish() { close(false); }
    void fail() { close(true); }

    // The second pass: the next frame's cover, waiting for the first pass; false after the last
    // frame, or at once when the first pass failed.
    bool next(FrameCover& out) {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (failed)
                return false;
            if (!covers.empty()) {
                out = std::move(covers.front());
                covers.pop_front();
                return true;
            }
            if (!pending.empty() || (closed && !tracksFinished)) {
                std::deque<Pending> frames;
                frames.swap(pending);
                const bool last = closed;
                lock.unlock();
                for (Pending& p : frames)
                    tracks.add(p.pts, p.time, std::move(p.faces), p.signature, p.motion);
                if (last)
                    tracks.finish();
                std::vector<FrameCover> final = tracks.takeFinal();
                lock.lock();
                tracksFinished = last;
                for (FrameCover& c : final)
                    covers.push_back(std::move(c));
                continue;
            }
            if (closed)
                return false;
            changed.wait(lock);
        }
    }

private:
    struct Pending {
        int64_t pts;
        double time;
        std::vector<FaceBox> faces;
        FrameSignature signature;
        PictureMotion motion;
    };
    void close(bool failure) {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        failed = failed || failure;
        changed.notify_all();
    }

    ChunkTracks tracks;  // used by the taking thread only
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Pending> pending;
    std::deque<FrameCover> covers;
    bool closed = false, failed = false, tracksFinished = false;
};
