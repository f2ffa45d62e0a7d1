// coverage_tracks: the anonymiser's face finding, cut finding and clip tracks run over a clip, every
// box painted solid in the key colour into the clip itself; so they can be scored, and tuned, without
// the renderer. --detections-only paints each frame's own detections instead of the tracks.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "anonymise/clip_tracks.h"
#include "anonymise/face_finding.h"
#include "anonymise/picture_motion.h"
#include "anonymise/shot_cuts.h"
#include "coverage_score.h"
#include "faces_file.h"
#include "tools/common/argument_cursor.h"
#include "tools/ffgl_host/frame_sink.h"
#include "tools/ffgl_host/frame_source.h"

namespace {

constexpr const char* kUsage =
    "usage: coverage_tracks -i CLIP -o OUTPUT [--fps N] [--detections-only] [--key RRGGBB] [--threads N]\n"
    "                       [--faces FILE]\n"
    "  paints the boxes of the anonymiser's clip tracks (or, with --detections-only, of every frame's own\n"
    "  detections) solid into the clip; --fps is the clip's rate (default 30); --faces keeps every frame's\n"
    "  faces in FILE and reads them from there when it exists (the face search is the slow part: tracking\n"
    "  experiments then take seconds)\n";

// Callers write `return fail(...)`, so one statement both reports and ends the run. Status 1
// stands for a failed read, write or search; 2 for a bad command line or a faces file that cannot
// be used.
int fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "coverage_tracks: %s\n", message.c_str());
    return status;
}

// The box is given by its top-left corner and size in pixels, and is clipped to the frame, so one
// wholly outside paints nothing. The + 1 takes in the pixel the far edge falls in: bx 10.6 with bw
// 5 paints columns 10 to 15. An edge on a whole pixel gets one column more: 10 with 5 also paints
// 10 to 15.
void paintBox(imageio::Image& frame, float bx, float by, float bw, float bh, const KeyColour& key) {
    const int32_t x0 = std::max(0, static_cast<int32_t>(bx)), y0 = std::max(0, static_cast<int32_t>(by));
    const int32_t x1 = std::min(frame.width, static_cast<int32_t>(bx + bw + 1.0f));
    const int32_t y1 = std::min(frame.height, static_cast<int32_t>(by + bh + 1.0f));
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            // Rows are packed without padding, four bytes a pixel. The cast makes the index
            // arithmetic size_t instead of 32-bit, and the fourth byte, alpha, keeps its value.
            unsigned char* p = &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
            p[0] = key.r;
            p[1] = key.g;
            p[2] = key.b;
        }
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output, keyText = "FF00FF", facesFile;
    double fps = 30.0;
    bool detectionsOnly = false;
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. The
    // number is also the batch size below, so it sets how many decoded frames are in memory at
    // once.
    long threadCount = static_cast<long>(std::max(1u, std::thread::hardware_concurrency()));
    std::string error;
    for (ArgumentCursor c = argumentCursor(argc, argv); nextArgument(c);) {
        const std::string& a = c.name;
        bool ok = true;
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--detections-only") {
            ok = takeFlag(c, error);
            detectionsOnly = true;
        } else if (a == "-i") {
            ok = takeValue(c, input, error);
        } else if (a == "-o") {
            ok = takeValue(c, output, error);
        } else if (a == "--key") {
            ok = takeValue(c, keyText, error);
        } else if (a == "--faces") {
            ok = takeValue(c, facesFile, error);
        } else if (a == "--fps") {
            ok = takeNumber(c, fps, 1.0, 240.0, "a rate from 1 to 240 frames per second", error);
        } else if (a == "--threads") {
            ok = takeCount(c, threadCount, 1024, error);
        } else {
            return fail("unknown option " + a + "\n" + kUsage, 2);
        }
        if (!ok)
            return fail(error, 2);
    }
    const int32_t threads = static_cast<int32_t>(threadCount);
    KeyColour key;
    if (input.empty() || output.empty())
        return fail(std::string("give -i and -o\n") + kUsage, 2);
    // Parsed after the loop, so the default text goes through the same check as one given by the
    // user.
    if (!parseKeyColour(keyText, key))
        return fail("--key takes a saturated colour RRGGBB, not \"" + keyText + "\"", 2);

    // First pass: detections, signatures and motion, frames in parallel batches; no frame is kept.
    FrameSource source;
    if (!source.open(input, error))
        return fail(error);
    std::vector<std::vector<FaceBox>> faces, cached;
    // Whether the file exists decides its role for the whole run: an existing one is read and
    // never rewritten, a missing one is written after the first pass. Changed face finding
    // therefore shows only once the old file is gone.
    const bool useCache = !facesFile.empty() && std::filesystem::exists(facesFile);
    if (useCache && !readFaces(facesFile, cached, error))
        return fail(error, 2);
    std::vector<FrameSignature> signatures;
    std::vector<PictureMotion> motion;
    MotionThumbnail previous;
    std::vector<double> times;
    int32_t width = 0, height = 0;
    const FaceFinder finder = faceFinder(FaceFinding{});
    // A batch ends when it is full or the clip does, and a partial batch is still processed: 10
    // frames on 4 threads go as 4, 4 and 2. With 8 frames the third batch is empty and adds
    // nothing.
    for (bool end = false; !end;) {
        std::vector<imageio::Image> batch;
        while (static_cast<int32_t>(batch.size()) < threads) {
            imageio::Image frame;
            // The index counts finished frames plus those already in this batch: 4 done and 2
            // waiting ask for index 6, the seventh frame.
            const FrameSource::Read r = source.read(static_cast<long>(faces.size() + batch.size()), frame, error);
            if (r == FrameSource::Read::Failed)
                return fail(error);
            if (r == FrameSource::Read::End) {
                end = true;
                break;
            }
            batch.push_back(std::move(frame));
        }
        const size_t first = faces.size();
        // Must come before the threads start: each writes its own element, and a resize while they
        // run could move the elements away.
        faces.resize(first + batch.size());
        std::vector<std::thread> pool;
        for (size_t k = 0; k < batch.size(); ++k) {
            if (useCache) {
                // A clip longer than the faces file leaves the surplus frames empty here; the
                // count check after the pass then rejects the pair.
                if (first + k < cached.size())
                    faces[first + k] = cached[first + k];
                continue;
            }
            // k is captured by value because the loop goes on changing it. The references stay
            // valid because every thread is joined before the batch goes out of scope.
            pool.emplace_back([&, k] {
                faces[first + k] = findFaces(batch[k].rgba.data(), batch[k].width, batch[k].height, finder);
            });
        }
        for (std::thread& t : pool)
            t.join();
        // Runs on one thread and in frame order, since each motion value compares a frame with the
        // one before it; `previous` carries that link across batches.
        for (const imageio::Image& frame : batch) {
            signatures.push_back(frameSignature(frame.rgba.data(), frame.width, frame.height));
            MotionThumbnail thumbnail = motionThumbnail(frame.rgba.data(), frame.width, frame.height);
            motion.push_back(pictureMotion(previous, thumbnail));
            previous = thumbnail;
            // The size before the push is the frame's index, so at 30 fps frame index 45 gets 1.5
            // seconds.
            times.push_back(static_cast<double>(times.size()) / fps);
            width = frame.width;
            height = frame.height;
        }
    }
    if (faces.empty())
        return fail(input + " has no frames");
    // The clip's length is known only once it has been read to the end, so the comparison has to
    // wait until here.
    if (useCache && cached.size() != faces.size())
        return fail(facesFile + " holds the faces of " + std::to_string(cached.size()) + " frames, " + input +
                        " has " + std::to_string(faces.size()),
                    2);
    // Saved before tracking and painting, so a failure in those steps does not lose the slow
    // search.
    if (!facesFile.empty() && !useCache && !writeFaces(facesFile, faces, error))
        return fail(error);
    const std::vector<bool> cuts = findCuts(signatures);
    const ClipTracking tracking;
    // faces, times and motion hold one entry per frame in the same order, and boxes is indexed by
    // frame in the second pass. Tracking runs with --detections-only too; the flag only chooses
    // which boxes get painted.
    const std::vector<std::vector<CoverBox>> boxes = trackClip(faces, times, cuts, motion, width, height, tracking);

    // Second pass: paint and write.
    FrameSink sink;
    if (!sink.open(output, width, height, fps, 1, Backdrop::Black, error))
        return fail(error);
    imageio::Image frame;
    for (size_t i = 0; i < faces.size(); ++i) {
        // The first pass kept no pictures, so the same source is read again from index 0. Reaching
        // the end early is an error here, because the frame count is already fixed.
        if (source.read(static_cast<long>(i), frame, error) != FrameSource::Read::Frame)
            return fail("cannot read frame " + std::to_string(i + 1) + " again: " + error);
        if (detectionsOnly)
            for (const FaceBox& f : faces[i])
                paintBox(frame, f.x, f.y, f.w, f.h, key);
        else
            for (const CoverBox& b : boxes[i])
                paintBox(frame, b.x, b.y, b.w, b.h, key);
        if (!sink.write(static_cast<long>(i), frame, error))
            return fail(error);
    }
    // A failure to finish the output counts as a failed run, even when every frame was written.
    if (!sink.close(error))
        return fail(error);
    return 0;
}
