// Writing the result with FFmpeg's libraries: a video with the input's sound and subtitle streams
// copied packet for packet, a single picture, or a numbered PNG sequence. Everything is written under
// temporary names and renamed only when the whole output is complete, so a failed or interrupted
// run leaves nothing that looks finished.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "anonymise/media_reader.h"

struct EncoderSettings {
    std::string codec = "libx264";
    int quality = 18;
    std::vector<std::string> options;  // "key=value"
    bool keepAlpha = false;           // PNG outputs: write the look's transparency
};

class MediaWriter {
public:
    enum class Kind { Video, Picture, Sequence };

    MediaWriter() = default;
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // Prepares the output for the reader's video (size, time base, frame rate, colour, rotation) and,
    // for a video, one copied stream per sound and subtitle stream of the input. Timestamps are the
    // input's, a segment's too, so that segments join back into the whole.
    bool open(const std::string& path, const MediaReader& reader, const EncoderSettings& settings, std::string& error);
    Kind kind() const { return outputKind; }

    // One frame: premultiplied RGBA, rows bottom-up as OpenGL reads them; pts and duration in the
    // video time base of the input.
    bool writeFrame(const uint8_t* rgba, int64_t pts, int64_t duration, std::string& error);
    // A packet of the input's stream `packet->stream_index`, written unchanged; packets of streams
    // that are not copied are skipped.
    bool copyPacket(const AVPacket* packet, std::string& error);

    // Flushes the encoder, completes the file and gives it its name.
    bool finish(std::string& error);
    // Removes whatever was written.
    void abandon();

    int copiedStreams() const;

private:
    bool openEncoder(const MediaReader& reader, const EncoderSettings& settings, std::string& error);
    bool addCopiedStreams(const MediaReader& reader, std::string& error);
    bool sendFrame(AVFrame* frame, std::string& error);

    Kind outputKind = Kind::Video;
    std::string finalPath;
    std::string writtenPath;  // the temporary file, or for a sequence the temporary folder
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* videoOut = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* converter = nullptr;
    std::vector<uint8_t> unpremultiplied;
    std::vector<int> streamMap;  // input stream index to output stream index, -1 when not copied
    std::vector<AVRational> inputTimeBases;
    std::map<int64_t, int64_t> durations;  // frame pts to its duration, until its packet comes out
    std::vector<uint8_t> lastPicture;  // a single picture's frame, encoded when the output finishes
    int64_t lastPts = 0;
    bool finishing = false;
    bool keepAlpha = false;
    bool headerWritten = false;
    bool finished = false;
};

// What kind of output a path asks for; false with a reason for one that names no known format.
bool outputKindFor(const std::string& path, MediaWriter::Kind& kind, std::string& error);
