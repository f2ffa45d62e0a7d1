/*
 * Opens a video, picture or picture sequence, decodes its video stream one frame per call and
 * hands packets of other streams to a callback. The reader must be opened first; a seek may
 * follow, then next is called until it reports the end or a failure. Inside next, drain asks the
 * decoder for a frame, and only when it has none is another packet read and sent. Timestamps are
 * made strictly increasing on the way, and pictures with an EXIF turn pass through the converter
 * and come out as upright RGBA. The end of the input counts as success only after a check against
 * what the container stated.
 */
#include "anonymise/media_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

// The text is built in a local buffer and returned as a string of its own, so callers may join it
// into longer messages.
std::string mediaError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

namespace {

// Clockwise degrees from the stream's display matrix, to the nearest quarter turn.
int displayRotation(const AVStream* stream) {
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    // FFmpeg gives the angle counter-clockwise and NaN for a matrix it cannot invert, which is
    // taken as no rotation.
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(counterClockwise))
        return 0;
    // The sign is flipped to get clockwise quarters, and the double remainder keeps the result
    // from 0 to 3. An angle of 90 counter-clockwise gives quarter -1, then 3, so 270; an angle of
    // -90 gives 90.
    const int quarter = static_cast<int>(std::lround(-counterClockwise / 90.0));
    return ((quarter % 4) + 4) % 4 * 90;
}

bool isPictureFormat(const AVInputFormat* format) {
    const std::string name = format->name;
    // FFmpeg's single-picture demuxers have names such as png_pipe. The length test comes first
    // because size() - 5 is unsigned and would wrap for a shorter name.
    return name == "image2" || (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0);
}

}  // namespace

// The FFmpeg free functions accept null, so a reader that was never opened, or whose open failed
// halfway, is released the same way.
MediaReader::~MediaReader() {
    av_frame_free(&upright);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
}

// On failure it returns false with the reason in error and leaves whatever was already allocated
// to the destructor.
bool MediaReader::open(const std::string& location, double sequenceFps, std::string& error) {
    path = location;
    const AVInputFormat* forced = nullptr;
    AVDictionary* options = nullptr;
    // A percent sign marks a numbered pattern, so the image2 demuxer is forced and told the frame
    // rate, which the pictures themselves do not carry.
    if (location.find('%') != std::string::npos) {
        forced = av_find_input_format("image2");
        av_dict_set(&options, "framerate", std::to_string(sequenceFps).c_str(), 0);
    }
    int result = avformat_open_input(&format, location.c_str(), forced, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed
    // whether or not opening worked.
    av_dict_free(&options);
    if (result < 0) {
        error = "cannot open " + location + ": " + mediaError(result) +
                (result == AVERROR_INVALIDDATA ? " (is the file complete?)" : "");
        return false;
    }
    if ((result = avformat_find_stream_info(format, nullptr)) < 0) {
        error = "cannot read " + location + ": " + mediaError(result);
        return false;
    }
    videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoStream < 0) {
        error = location + " holds no video or picture";
        return false;
    }
    const AVStream* stream = format->streams[videoStream];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        error = "cannot decode the video of " + location + ": no decoder for " +
                avcodec_get_name(stream->codecpar->codec_id);
        return false;
    }
    decoder = avcodec_alloc_context3(codec);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!decoder || !packet || !frame || avcodec_parameters_to_context(decoder, stream->codecpar) < 0) {
        error = "out of memory opening " + location;
        return false;
    }
    // Zero lets FFmpeg choose the number of decoding threads. Frames may then come out several
    // packets after their own went in, which is why next drains the decoder at the end.
    decoder->thread_count = 0;
    decoder->pkt_timebase = stream->time_base;
    if ((result = avcodec_open2(decoder, codec, nullptr)) < 0) {
        error = "cannot decode the video of " + location + ": " + mediaError(result);
        return false;
    }
    video.width = stream->codecpar->width;
    video.height = stream->codecpar->height;
    video.timeBase = stream->time_base;
    video.frameRate = av_guess_frame_rate(format, const_cast<AVStream*>(stream), nullptr);
    video.rotation = displayRotation(stream);
    video.expectedFrames = stream->nb_frames;
    // The end is absolute in stream time: a start of 900 and a duration of 90000 give 90900, and
    // an unknown start counts as 0.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        video.containerEnd = (stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0) + stream->duration;
    video.pixelFormat = static_cast<AVPixelFormat>(stream->codecpar->format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(video.pixelFormat);
    video.hasAlpha = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
    video.isPicture = isPictureFormat(format->iformat);
    if (video.width <= 0 || video.height <= 0) {
        error = "cannot read the picture size of " + location;
        return false;
    }
    if (video.isPicture)
        readOrientation();
    return true;
}

// A picture's packet is its whole file: the first one is read now, for the size the turned picture
// has, and handed to the decoder first.
void MediaReader::readOrientation() {
    while (av_read_frame(format, packet) >= 0) {
        // Leaving the packet referenced and setting packetWaiting makes next use it before reading
        // another; without that the first picture would be lost.
        if (packet->stream_index == videoStream) {
            packetWaiting = true;
            video.orientation = jpegOrientation(packet->data, static_cast<size_t>(packet->size));
            // A quarter turn exchanges the sides, so the reported size is that of the frames drain
            // hands out, not of the stored picture.
            if (swapsSides(video.orientation))
                std::swap(video.width, video.height);
            return;
        }
        av_packet_unref(packet);
    }
}

// Each picture must match the first because the reported size and the turn were fixed from that
// one when opening.
bool MediaReader::orientationAgrees(std::string& error) const {
    if (!video.isPicture || jpegOrientation(packet->data, static_cast<size_t>(packet->size)) == video.orientation)
        return true;
    error = "picture " + std::to_string(framesRead + 1) + " of " + path +
            " is turned differently from the first (its EXIF orientation differs)";
    return false;
}

// Works in three steps: the decoded frame becomes packed RGBA, showUpright turns it into a second
// packed buffer, and that is copied into a frame which carries the original's timestamps and other
// properties.
bool MediaReader::turnUpright(std::string& error) {
    const int w = frame->width, h = frame->height;
    storedRgba.resize(static_cast<size_t>(w) * h * 4);
    if (!upright)
        upright = av_frame_alloc();
    av_frame_unref(upright);
    if (!upright || !converter.convert(frame, storedRgba.data(), false)) {
        error = "cannot turn picture " + std::to_string(framesRead + 1) + " of " + path + " upright";
        return false;
    }
    showUpright(storedRgba.data(), w, h, video.orientation, uprightRgba);
    // A buffer of its own for every frame: a consumer may still hold the one before.
    upright->format = AV_PIX_FMT_RGBA;
    upright->width = swapsSides(video.orientation) ? h : w;
    upright->height = swapsSides(video.orientation) ? w : h;
    if (av_frame_get_buffer(upright, 0) < 0 || av_frame_copy_props(upright, frame) < 0) {
        error = "out of memory turning " + path + " upright";
        return false;
    }
    // Set after the properties are copied, since those bring the stored picture's colour matrix
    // and range, which no longer describe full-range RGBA pixels.
    upright->colorspace = AVCOL_SPC_RGB;
    upright->color_range = AVCOL_RANGE_JPEG;
    const size_t row = static_cast<size_t>(upright->width) * 4;
    // Copied row by row because FFmpeg may pad its rows, so linesize can be larger than the packed
    // width times four.
    for (int y = 0; y < upright->height; ++y)
        std::memcpy(upright->data[0] + static_cast<ptrdiff_t>(y) * upright->linesize[0], &uprightRgba[y * row], row);
    return true;
}

bool MediaReader::seek(int64_t pts, std::string& error) {
    // The upper limit equals the target, so the demuxer may land earlier but not later; the caller
    // skips the frames before the one it wants.
    const int result = avformat_seek_file(format, videoStream, INT64_MIN, pts, pts, AVSEEK_FLAG_BACKWARD);
    if (result < 0) {
        error = "cannot seek in " + path + ": " + mediaError(result);
        return false;
    }
    // Drops frames decoded from the old position and also lets a decoder that had been drained to
    // its end accept packets again.
    avcodec_flush_buffers(decoder);
    if (packetWaiting) {
        av_packet_unref(packet);
        packetWaiting = false;
    }
    flushing = false;
    // Without this reset, frames after a backward seek would look out of order to drain and be
    // given made-up times.
    lastPts = AV_NOPTS_VALUE;
    // After a seek the container's frame count no longer says where the read must end.
    video.expectedFrames = 0;
    return true;
}

// End here means only that the decoder has nothing to give now; next tells a hungry decoder from a
// finished one by its flushing flag.
MediaReader::Read MediaReader::drain(DecodedFrame& out, std::string& error) {
    const int result = avcodec_receive_frame(decoder, frame);
    if (result == AVERROR(EAGAIN))
        return Read::End;  // the caller feeds another packet
    if (result == AVERROR_EOF)
        return Read::End;
    if (result < 0) {
        error = "cannot decode frame " + std::to_string(framesRead + 1) + " of " + path + ": " + mediaError(result);
        return Read::Failed;
    }
    // A frame the decoder patched up after errors is refused as well, so damage stops the read
    // instead of passing as a picture.
    if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
        error = "frame " + std::to_string(framesRead + 1) + " of " + path +
                " is damaged (the file may be truncated)";
        return Read::Failed;
    }
    int64_t pts = frame->best_effort_timestamp;
    int64_t duration = frame->pkt_duration;
    // One frame's length in stream units, at least 1: at 25 frames per second and a time base of
    // 1/90000 it is 3600.
    if (duration <= 0 && video.frameRate.num > 0)
        duration = std::max<int64_t>(av_rescale_q(1, av_inv_q(video.frameRate), video.timeBase), 1);
    // A missing or non-increasing time is replaced by the previous one plus the previous duration:
    // after 100 lasting 40, a second 100 becomes 140. The first frame without a time gets 0.
    if (pts == AV_NOPTS_VALUE || (lastPts != AV_NOPTS_VALUE && pts <= lastPts))
        pts = lastPts == AV_NOPTS_VALUE ? 0 : lastPts + std::max<int64_t>(lastDuration, 1);
    if (video.orientation != PictureOrientation::Upright && !turnUpright(error))
        return Read::Failed;
    lastPts = pts;
    lastDuration = duration;
    ++framesRead;
    out.frame = video.orientation != PictureOrientation::Upright ? upright : frame;
    out.pts = pts;
    out.duration = duration;
    return Read::Frame;
}

// Three checks, each applied only when its figure is known: a pending I/O error, the stated length
// in seconds, and the stated frame count.
bool MediaReader::endIsComplete(std::string& error) const {
    if (format->pb && format->pb->error < 0) {
        error = "cannot read " + path + " to its end: " + mediaError(format->pb->error);
        return false;
    }
    // A header that states the length (not one guessed from the bit rate) must be reached by some
    // stream, within a little more than a frame.
    if (format->duration > 0 && format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE &&
        latestPacketEnd > -1e300) {
        const double start = format->start_time != AV_NOPTS_VALUE ? format->start_time / 1e6 : 0.0;
        const double stated = start + format->duration / 1e6;
        const double frame = video.frameRate.num > 0 ? av_q2d(av_inv_q(video.frameRate)) : 0.04;
        // The slack is two frames but at least 0.1 s: at 25 frames per second two frames are 0.08
        // s, so 0.1 applies; at 10 it is 0.2 s.
        if (latestPacketEnd < stated - std::max(0.1, 2.0 * frame)) {
            char text[160];
            std::snprintf(text, sizeof text, " ends at %.3f s but says it lasts until %.3f s (the file is truncated)",
                          latestPacketEnd, stated);
            error = path + text;
            return false;
        }
    }
    if (video.expectedFrames > 0 && framesRead < video.expectedFrames) {
        error = path + " ends after " + std::to_string(framesRead) + " of its " +
                std::to_string(video.expectedFrames) + " frames (the file is truncated or damaged)";
        return false;
    }
    return true;
}

// Each round drains before it reads, so the decoder is empty of ready frames when a packet is sent
// and one packet may yield several frames over several calls.
MediaReader::Read MediaReader::next(DecodedFrame& out, const std::function<bool(AVPacket*)>& otherPacket,
                                    std::string& error) {
    for (;;) {
        const Read drained = drain(out, error);
        if (drained != Read::End)
            return drained;
        if (flushing)
            return endIsComplete(error) ? Read::End : Read::Failed;
        const int result = packetWaiting ? 0 : av_read_frame(format, packet);
        packetWaiting = false;
        if (result == AVERROR_EOF) {
            flushing = true;
            // A null packet tells the decoder that no more input comes; the following rounds then
            // collect the frames it still held back.
            avcodec_send_packet(decoder, nullptr);
            continue;
        }
        if (result < 0) {
            error = "cannot read " + path + " after " + std::to_string(framesRead) + " frames: " + mediaError(result) +
                    " (the file may be truncated)";
            return Read::Failed;
        }
        // Tested before the streams are told apart, so a damaged sound or subtitle packet ends the
        // read too.
        if (packet->flags & AV_PKT_FLAG_CORRUPT) {
            error = path + " holds a damaged packet after " + std::to_string(framesRead) +
                    " frames (the file may be truncated)";
            av_packet_unref(packet);
            return Read::Failed;
        }
        {
            const AVStream* stream = format->streams[packet->stream_index];
            const int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            // Taken over all streams, because sound may last longer than the picture and the
            // container's stated length covers both.
            if (t != AV_NOPTS_VALUE)
                latestPacketEnd = std::max(latestPacketEnd, (t + packet->duration) * av_q2d(stream->time_base));
        }
        if (packet->stream_index != videoStream) {
            // Without a callback the packet is simply dropped and counts as kept; only a callback
            // that returns false stops the read.
            const bool kept = !otherPacket || otherPacket(packet);
            av_packet_unref(packet);
            if (!kept) {
                error = "cannot copy a packet of " + path;
                return Read::Failed;
            }
            continue;
        }
        if (!orientationAgrees(error)) {
            av_packet_unref(packet);
            return Read::Failed;
        }
        const int sent = avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            error = "cannot decode the video of " + path + " after " + std::to_string(framesRead) +
                    " frames: " + mediaError(sent) + " (the file may be damaged)";
            return Read::Failed;
        }
    }
}

RgbaConverter::~RgbaConverter() { sws_freeContext(context); }

bool RgbaConverter::convert(const AVFrame* source, uint8_t* rgba, bool bottomUp) {
    const int w = source->width, h = source->height;
    // Reuses the context while size and format stay the same and replaces it when they change, so
    // frames of differing sizes can share one converter.
    context = sws_getCachedContext(context, w, h, static_cast<AVPixelFormat>(source->format), w, h, AV_PIX_FMT_RGBA,
                                   SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!context)
        return false;
    const int* coefficients = sws_getCoefficients(source->colorspace);
    int* inverse = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    // The current settings are read first so that only the matrix and ranges change. A frame
    // marked full range overrides the range swscale took from the pixel format, and the output is
    // always full range.
    if (sws_getColorspaceDetails(context, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0)
        sws_setColorspaceDetails(context, coefficients, source->color_range == AVCOL_RANGE_JPEG ? 1 : srcRange, table,
                                 1, brightness, contrast, saturation);
    const int stride = w * 4;
    // Bottom-up output starts at the last row and steps backwards: for 4 x 3 pixels the stride is
    // 16, so writing begins at byte 32 and moves by -16.
    uint8_t* planes[4] = {bottomUp ? rgba + static_cast<size_t>(h - 1) * stride : rgba, nullptr, nullptr, nullptr};
    const int strides[4] = {bottomUp ? -stride : stride, 0, 0, 0};
    return sws_scale(context, source->data, source->linesize, 0, h, planes, strides) == h;
}
