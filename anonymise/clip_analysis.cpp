#include "anonymise/clip_analysis.h"

#include <mutex>
#include <thread>

#include "anonymise/bounded_queue.h"
#include "anonymise/display_rotation.h"
#include "anonymise/usable_cores.h"

namespace {

struct FrameJob {
    size_t index = 0;
    AVFrame* frame = nullptr;
};

}  // namespace

bool analyseClip(MediaReader& reader, const FrameSpan& span, const FaceFinding& finding, unsigned threads,
                 const std::function<bool(long)>& onFrame, ClipAnalysis& out, std::string& error) {
    if (threads == 0)
        threads = usableCores();
    const VideoInfo& info = reader.info();
    int shownWidth = 0, shownHeight = 0;
    shownSize(info.width, info.height, info.rotation, shownWidth, shownHeight);

    std::mutex resultsMutex;
    bool failed = false;
    std::string failure;
    // Decoded frames waiting for a worker.
    BoundedQueue<FrameJob> queue(threads * 2);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            RgbaConverter converter;
            std::vector<uint8_t> stored, shown;
            FrameJob job;
            while (queue.pop(job)) {
                stored.resize(static_cast<size_t>(info.width) * info.height * 4);
                const bool converted = converter.convert(job.frame, stored.data(), false);
                av_frame_free(&job.frame);
                const uint8_t* pixels = stored.data();
                if (info.rotation != 0) {
                    turnForDisplay(stored.data(), info.width, info.height, info.rotation, shown);
                    pixels = shown.data();
                }
                FrameSignature signature{};
                std::vector<FaceBox> faces;
                if (converted) {
                    signature = frameSignature(pixels, shownWidth, shownHeight);
                    faces = findFaces(pixels, shownWidth, shownHeight, finding);
                }
                std::lock_guard<std::mutex> lock(resultsMutex);
                if (!converted && !failed) {
                    failed = true;
                    failure = "cannot convert a frame of the input to RGB";
                }
                out.signatures[job.index] = signature;
                out.faces[job.index] = std::move(faces);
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
        AVFrame* copy = av_frame_clone(decoded.frame);
        if (!copy) {
            error = "out of memory";
            ok = false;
            break;
        }
        size_t index = 0;
        {
            std::lock_guard<std::mutex> lock(resultsMutex);
            index = out.pts.size();
            out.pts.push_back(decoded.pts);
            out.times.push_back(static_cast<double>(decoded.pts) * av_q2d(info.timeBase));
            out.faces.emplace_back();
            out.signatures.emplace_back();
        }
        queue.push({index, copy});
        if (onFrame && !onFrame(static_cast<long>(index + 1))) {
            error = "stopped";
            ok = false;
            break;
        }
    }
    queue.close();
    for (std::thread& w : workers)
        w.join();
    if (ok && failed) {
        error = failure;
        ok = false;
    }
    return ok;
}
