// Where input frames come from: one picture, a numbered picture sequence (printf pattern) or a
// video decoded by the ffmpeg program into raw RGBA frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/common/image_io.h"
#include "tools/ffgl_host/name_pattern.h"
#include "tools/ffgl_host/subprocess.h"

class FrameSource {
public:
    enum class Kind { Still, Sequence, Video };
    enum class Read { Frame, End, Failed };

    // Checks that the input exists (and for a video, learns its size). False with a one-line reason.
    // Pictures and video frames of more than `maxPixels` are refused before they are decoded.
    bool open(const std::string& location, std::string& error, uint64_t maxPixels = imageio::kDefaultMaxPixels);

    Kind kind() const { return sourceKind; }
    // Number of frames, or -1 while a video has not been read to its end.
    long frameCount() const { return count; }

    // What is wrong with an input that could still be read, in words; empty when nothing is: a
    // sequence whose numbering has a gap (the frames after it are not read), known at open; a video
    // that ended before its stated length or with decoding errors, known once it has been read to
    // its end.
    const std::string& damage() const { return damageText; }

    // Reads frame `index` (0-based) as top-down RGBA. A video reads forward and starts again from
    // its beginning when asked for an earlier frame; End means it has no frame `index`.
    Read read(long index, imageio::Image& out, std::string& error);

private:
    bool startVideo(std::string& error);
    void findSequenceGap();
    void noteVideoEnd(const std::string& decoderErrors);

    Kind sourceKind = Kind::Still;
    std::string path;
    NamePattern pattern;
    long firstNumber = 0;
    long count = 0;
    imageio::Image still;
    int videoWidth = 0, videoHeight = 0;
    long statedFrames = -1;  // what the video's header promises, -1 when it does not say
    long nextVideoFrame = 0;
    uint64_t pixelLimit = imageio::kDefaultMaxPixels;
    std::string damageText;
    std::unique_ptr<Subprocess> decoder;
};
