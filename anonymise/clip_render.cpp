#include "anonymise/clip_render.h"

#include <mutex>
#include <thread>

#include "anonymise/bounded_queue.h"
#include "anonymise/display_rotation.h"
#include "anonymise/frame_buffers.h"

namespace {

struct DrawJob {
    FrameCover cover;
    int64_t duration = 0;
    std::vector<uint8_t> rgba;  // bottom row first: the decoded frame, then drawn over in place
};

// What the encoding stage writes, in the order each stream gives it.
struct OutputItem {
    AVPacket* packet = nullptr;  // a copied packet, or a drawn frame below
    DrawJob frame;
};

bool packetInSpan(const AVPacket* packet, const AVStream* stream, const FrameSpan& span, AVRational videoTb) {
    const int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (t == AV_NOPTS_VALUE)
        return span.begin == INT64_MIN;
    if (span.begin != INT64_MIN && av_compare_ts(t, stream->time_base, span.begin, videoTb) < 0)
        return false;
    return span.end == INT64_MAX || av_compare_ts(t, stream->time_base, span.end, videoTb) < 0;
}

// The first failure of any stage, which stops the others.
class Failure {
public:
    void set(const std::string& why) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failed)
            message = why;
        failed = true;
    }
    bool happened() const { return failed; }
    std::string text() {
        std::lock_guard<std::mutex> lock(mutex);
        return message;
    }

private:
    std::mutex mutex;
    std::atomic<bool> failed{false};
    std::string message;
};

}  // namespace

bool renderClip(const ClipRender& clip, MediaReader& reader, MediaWriter& writer,
                CoverRenderer& renderer, const std::function<void(long)>& onFrame, const std::atomic<bool>& interrupted,
                std::vector<FrameCover>& written, std::string& error) {
    const VideoInfo& info = reader.info();
    const AVFormatContext* container = reader.container();
    const AVRational videoTb = info.timeBase;
    // Sound may be stored a little after the pictures of its time: read on for a second.
    const int64_t readPast = clip.span.end == INT64_MAX ? INT64_MAX : clip.span.end + av_rescale_q(1, {1, 1}, videoTb);
    BoundedQueue<DrawJob> toDraw(4);
    // Sound packets may wait beside the frames in the queue to the encoder; the frames themselves
    // are held to a few, waiting to be drawn, drawn, or waiting to be written.
    BoundedQueue<OutputItem> toWrite(64);
    FrameBuffers buffers(8, static_cast<size_t>(info.width) * info.height * 4);
    Failure failure;
    auto stop = [&](const std::string& why) {
        failure.set(why);
        buffers.close();
        toDraw.close();
        toWrite.close();
    };

    std::thread decoding([&] {
        RgbaConverter converter;
        FrameCover cover;
        bool haveCover = false;
        std::string why;
        auto copyPacket = [&](AVPacket* packet) {
            if (packetInSpan(packet, container->streams[packet->stream_index], clip.span, videoTb)) {
                OutputItem item;
                item.packet = av_packet_clone(packet);
                if (!item.packet || !toWrite.push(std::move(item))) {
                    av_packet_free(&item.packet);
                    return false;
                }
            }
            return true;
        };
        for (;;) {
            if (interrupted) {
                stop("interrupted; nothing was written");
                break;
            }
            DecodedFrame decoded;
            const MediaReader::Read read = reader.next(decoded, copyPacket, why);
            if (read == MediaReader::Read::Failed) {
                stop(why.empty() ? "the output stopped" : why);
                break;
            }
            if (read == MediaReader::Read::End || decoded.pts >= readPast)
                break;
            if (!clip.span.contains(decoded.pts))
                continue;
            // The first pass's frames of the margins before the span have no frame here.
            while (!haveCover || cover.pts < decoded.pts)
                if (!(haveCover = clip.nextCover(cover)))
                    break;
            if (!haveCover || cover.pts != decoded.pts) {
                stop("the input read differently the second time (frame at " +
                     std::to_string(decoded.pts * av_q2d(videoTb)) + " s)");
                break;
            }
            DrawJob job{std::move(cover), decoded.duration, {}};
            haveCover = false;
            if (!buffers.take(job.rgba))
                break;
            if (!converter.convert(decoded.frame, job.rgba.data(), true)) {
                stop("cannot convert a frame of the input to RGB");
                break;
            }
            if (!toDraw.push(std::move(job)))
                break;
        }
        toDraw.close();
    });

    // One drawing thread: the frames come drawn in their order.
    std::thread encoding([&] {
        OutputItem item;
        std::string why;
        long count = 0;
        while (toWrite.pop(item)) {
            if (failure.happened()) {
                av_packet_free(&item.packet);
                continue;
            }
            if (item.packet) {
                const bool ok = writer.copyPacket(item.packet, why);
                av_packet_free(&item.packet);
                if (!ok)
                    stop(why);
                continue;
            }
            FrameCover& cover = item.frame.cover;
            if (!writer.writeFrame(item.frame.rgba.data(), cover.pts, item.frame.duration, why)) {
                stop(why);
                continue;
            }
            written.push_back(std::move(cover));
            buffers.giveBack(std::move(item.frame.rgba));
            if (onFrame)
                onFrame(++count);
        }
    });

    std::thread drawing([&] {
        renderer.makeCurrent();
        std::vector<CoverBox> stored;
        DrawJob job;
        while (toDraw.pop(job)) {
            if (failure.happened())
                continue;
            // A frame without a box is drawn as it is: its buffer already holds the output.
            if (!job.cover.boxes.empty() || !frameWithoutTargetsIsInput(clip.look)) {
                stored.clear();
                for (const CoverBox& b : job.cover.boxes)
                    stored.push_back(storedBox(b, info.width, info.height, info.rotation));
                // The frame is uploaded before it is drawn, so the drawing is read back into its buffer
                // (only the tiles the boxes change, where the look leaves the rest as it is).
                if (!renderer.render(job.rgba.data(), stored, clip.look, static_cast<float>(job.cover.time),
                                     job.rgba)) {
                    stop("drawing a frame failed on the OpenGL context");
                    continue;
                }
            }
            OutputItem item;
            item.frame = std::move(job);
            toWrite.push(std::move(item));
        }
        headless::releaseCurrent();
    });
    decoding.join();
    drawing.join();
    toWrite.close();
    encoding.join();
    if (failure.happened()) {
        error = failure.text();
        return false;
    }
    return true;
}
