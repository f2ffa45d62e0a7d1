// Reading the input with FFmpeg's libraries: a video, a single picture or a numbered picture
// sequence, decoded frame by frame in order, with every other packet handed on untouched so that
// sound and subtitles can be copied. A read that stops before the container's end is an error. A
// photograph whose EXIF block says to turn it is read turned, as viewers show it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "tools/common/picture_orientation.h"

// A frame converted to 8-bit RGBA with the frame's own colour matrix and range. One converter per
// thread: it keeps its scaling context.
class RgbaConverter {
public:
    RgbaConverter() = default;
    ~RgbaConverter();
    RgbaConverter(const RgbaConverter&) = delete;
    RgbaConverter& operator=(const RgbaConverter&) = delete;

    // Writes width x height x 4 bytes, rows packed, top row first unless `bottomUp`.
    bool convert(const AVFrame* frame, uint8_t* rgba, bool bottomUp);

private:
    SwsContext* context = nullptr;
};

struct VideoInfo {
    int width = 0, height = 0;           // the stored picture; a photograph's after its orientation
    AVRational timeBase{1, 1};           // of the video stream
    AVRational frameRate{0, 1};          // nominal; 0/1 when unknown
    int rotation = 0;                    // clockwise degrees the picture is turned for display: 0, 90, 180, 270
    int64_t expectedFrames = 0;          // as the container states it; 0 when it does not
    int64_t containerEnd = AV_NOPTS_VALUE;  // end of the video stream in its time base, when stated
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    bool hasAlpha = false;
    bool isPicture = false;   // a still picture or a picture sequence
    // As a photograph's EXIF block says to show it (the first picture's, for a sequence); the frames
    // come turned so (RGBA), and every picture of a sequence must say the same.
    PictureOrientation orientation = PictureOrientation::Upright;
};

// One decoded frame: its timestamp and duration in the video stream's time base.
struct DecodedFrame {
    AVFrame* frame = nullptr;  // owned by the reader, valid until the next call
    int64_t pts = 0;
    int64_t duration = 0;
};

class MediaReader {
public:
    MediaReader() = default;
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    // `sequenceFps` is the frame rate of a printf-pattern picture sequence.
    bool open(const std::string& path, double sequenceFps, std::string& error);
    const VideoInfo& info() const { return video; }
    AVFormatContext* container() const { return format; }
    int videoStreamIndex() const { return videoStream; }

    // Positions the reader at or before `pts` (video time base): the next frames start at a key frame
    // no later than it.
    bool seek(int64_t pts, std::string& error);

    enum class Read { Frame, End, Failed };
    // The next video frame in presentation order. Packets of other streams go to `otherPacket` when
    // it is set (the packet is the reader's; copy what you keep).
    Read next(DecodedFrame& out, const std::function<bool(AVPacket*)>& otherPacket, std::string& error);

private:
    Read drain(DecodedFrame& out, std::string& error);
    bool endIsComplete(std::string& error) const;
    void readOrientation();
    bool orientationAgrees(std::string& error) const;
    bool turnUpright(std::string& error);

    std::string path;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int videoStream = -1;
    VideoInfo video;
    bool packetWaiting = false;  // the first picture's packet, read when opening for its orientation
    AVFrame* upright = nullptr;  // the decoded frame turned as `video.orientation` says
    RgbaConverter converter;
    std::vector<uint8_t> storedRgba, uprightRgba;
    bool flushing = false;
    int64_t framesRead = 0;
    int64_t lastPts = AV_NOPTS_VALUE;
    int64_t lastDuration = 0;
    double latestPacketEnd = -1e308;  // seconds, over every stream
};

// FFmpeg's text for an error code.
std::string mediaError(int code);
