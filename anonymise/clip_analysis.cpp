/*
 * Decodes on the calling thread and analyses on a pool of workers, joined by a bounded queue that
 * holds decoding back when the workers fall behind. Each frame gets its slot in the results before
 * it is queued, so workers can finish in any order and still write to the right place. Motion
 * needs two neighbouring frames, so whichever worker completes a pair measures it. One mutex
 * guards the results and all the bookkeeping, while the heavy picture work runs outside it.
 */
#include "anonymise/clip_analysis.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "anonymise/bounded_queue.h"
#include "anonymise/display_rotation.h"
#include "anonymise/usable_cores.h"

namespace {

// Carries its own reference to the decoded frame, which the worker that pops the job must free.
struct FrameJob {
    size_t index = 0;
    AVFrame* frame = nullptr;
};

}  // namespace

bool analyseClip(MediaReader& reader, const FrameSpan& span, const FaceFinding& finding, unsigned threads,
                 const std::function<bool(long)>& onFrame, ClipAnalysis& out, std::string& error,
                 const std::function<void(size_t)>& onFinal) {
    if (threads == 0)
        threads = usableCores();
    const VideoInfo& info = reader.info();
    int shownWidth = 0, shownHeight = 0;
    shownSize(info.width, info.height, info.rotation, shownWidth, shownHeight);
    const FaceFinder finder = faceFinder(finding);

    // Guards `out` as well as the state below. Workers reach the results by index under this lock,
    // because the decoding thread keeps growing the vectors and may move their storage.
    std::mutex resultsMutex;
    bool failed = false;
    std::string failure;
    // Frames finish out of order: each one's thumbnail waits here until the motion into it and out of
    // it are measured, so at most the frames in flight keep one.
    std::map<size_t, std::shared_ptr<const MotionThumbnail>> thumbnails;
    std::vector<bool> motionClaimed;  // [i]: the move from frame i - 1 to i is taken by a worker
    std::vector<bool> motionDone;
    // Thumbnail i serves moves i and i + 1, so it goes only when both are measured. The newest
    // frame keeps its own, as the move out of it may still come.
    auto release = [&](size_t i) {  // with the lock held
        if (motionDone[i] && (i + 1 >= motionDone.size() ? false : motionDone[i + 1]))
            thumbnails.erase(i);
    };
    // Which frames have their faces and signature, and how many from the first on have those and the
    // motion into them.
    std::vector<bool> found;
    size_t finalCount = 0;
    // Moves on only over an unbroken run: with frames 0 and 2 complete it stops at 1, and once 1
    // is complete it hands on 1 and 2 together.
    auto handOn = [&] {  // with the lock held
        for (; finalCount < found.size() && found[finalCount] && motionDone[finalCount]; ++finalCount)
            if (onFinal)
                onFinal(finalCount);
    };
    // Decoded frames waiting for a worker.
    BoundedQueue<FrameJob> queue(threads * 2);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            // Each worker has its own converter and pixel buffers, reused from frame to frame.
            RgbaConverter converter;
            std::vector<uint8_t> stored, shown;
            FrameJob job;
            while (queue.pop(job)) {
                stored.resize(static_cast<size_t>(info.width) * info.height * 4);
                const bool converted = converter.convert(job.frame, stored.data(), false);
                // Freed before the slow search begins, so the decoded picture is not held longer
                // than the copy needs.
                av_frame_free(&job.frame);
                const uint8_t* pixels = stored.data();
                if (info.rotation != 0) {
                    turnForDisplay(stored.data(), info.width, info.height, info.rotation, shown);
                    pixels = shown.data();
                }
                FrameSignature signature{};
                std::vector<FaceBox> faces;
                auto thumbnail = std::make_shared<MotionThumbnail>();
                // A frame that cannot be converted still records empty results and the worker
                // carries on, so the queue keeps draining; the failure is reported after the join.
                if (converted) {
                    signature = frameSignature(pixels, shownWidth, shownHeight);
                    *thumbnail = motionThumbnail(pixels, shownWidth, shownHeight);
                    faces = findFaces(pixels, shownWidth, shownHeight, finder);
                }
                struct Pair {
                    size_t index;
                    std::shared_ptr<const MotionThumbnail> before, after;
                };
                // Pairs are claimed under the lock but measured after it is let go. The shared
                // pointers keep both thumbnails alive meanwhile, even if the map drops them.
                std::vector<Pair> pairs;
                {
                    std::lock_guard<std::mutex> lock(resultsMutex);
                    if (!converted && !failed) {
                        failed = true;
                        failure = "cannot convert a frame of the input to RGB";
                    }
                    out.signatures[job.index] = signature;
                    out.faces[job.index] = std::move(faces);
                    thumbnails[job.index] = thumbnail;
                    found[job.index] = true;
                    // The moves into this frame and out of it, when the frames on either side are done.
                    for (const size_t i : {job.index, job.index + 1}) {
                        // Frame 0 has no move into it, and the next frame may not have been read
                        // yet. If frame 5 finishes before 4, its worker finds no thumbnail for 4
                        // and leaves the move; the worker of 4 then takes it as i = 5.
                        if (i == 0 || i >= motionClaimed.size() || motionClaimed[i])
                            continue;
                        const auto before = thumbnails.find(i - 1), after = thumbnails.find(i);
                        if (before != thumbnails.end() && after != thumbnails.end()) {
                            motionClaimed[i] = true;
                            pairs.push_back({i, before->second, after->second});
                        }
                    }
                    // Needed for frame 0, which has no motion to wait for; later frames become
                    // final after their motion is stored below.
                    handOn();
                }
                for (const Pair& pair : pairs) {
                    const PictureMotion motion = pictureMotion(*pair.before, *pair.after);
                    std::lock_guard<std::mutex> lock(resultsMutex);
                    out.motion[pair.index] = motion;
                    motionDone[pair.index] = true;
                    release(pair.index - 1);
                    release(pair.index);
                    handOn();
                }
            }
        });

    bool ok = true;
    DecodedFrame decoded;
    for (;;) {
        const MediaReader::Read read = reader.next(decoded, nullptr, error);
        if (read == MediaReader::Read::Failed) {
            ok = false;
            break;
        }
        if (read == MediaReader::Read::End || decoded.pts >= span.end)
            break;
        if (!span.contains(decoded.pts))
            continue;
        // A new reference to the same picture, not a copy of its pixels, so the worker's frame
        // outlives the next read.
        AVFrame* copy = av_frame_clone(decoded.frame);
        if (!copy) {
            error = "out of memory";
            ok = false;
            break;
        }
        size_t index = 0;
        {
            // All the vectors grow by one together, before the job is queued, so the worker finds
            // its slot in each.
            std::lock_guard<std::mutex> lock(resultsMutex);
            index = out.pts.size();
            out.pts.push_back(decoded.pts);
            out.times.push_back(static_cast<double>(decoded.pts) * av_q2d(info.timeBase));
            out.faces.emplace_back();
            out.signatures.emplace_back();
            out.motion.emplace_back();
            // The first frame's motion counts as taken and done from the start; otherwise
            // finalCount would stay at 0.
            motionClaimed.push_back(index == 0);
            motionDone.push_back(index == 0);
            found.push_back(false);
        }
        // Waits while two jobs per worker are queued, which limits the decoded frames held in
        // memory.
        queue.push({index, copy});
        if (onFrame && !onFrame(static_cast<long>(index + 1))) {
            error = "stopped";
            ok = false;
            break;
        }
    }
    // Reached on errors too. Workers drain the queue and so free the remaining frames, and they
    // must be joined before the locals they refer to go away.
    queue.close();
    for (std::thread& w : workers)
        w.join();
    // An error from reading or a stop request takes precedence over a worker's failure. No lock is
    // needed once the workers are joined.
    if (ok && failed) {
        error = failure;
        ok = false;
    }
    return ok;
}
