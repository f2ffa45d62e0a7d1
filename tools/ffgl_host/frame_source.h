// Where input frames come from: one picture, a numbered picture sequence (printf pattern) or a
// video decoded by the ffmpeg program into raw RGBA frames.
#pragma once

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
    bool open(const std::string& location, std::string& error);

    Kind kind() const { return sourceKind; }
    // Number of frames, or -1 while a video has not been read to its end.
    long frameCount() const { return count; }

    // Reads frame `index` (0-based) as top-down RGBA. A video reads forward and starts again from
    // its beginning when asked for an earlier frame; End means it has no frame `index`.
    Read read(long index, imageio::Image& out, std::string& error);

private:
    bool startVideo(std::string& error);

    Kind sourceKind = Kind::Still;
    std::string path;
    NamePattern pattern;
    long firstNumber = 0;
    long count = 0;
    imageio::Image still;
    int videoWidth = 0, videoHeight = 0;
    long nextVideoFrame = 0;
    std::unique_ptr<Subprocess> decoder;
};
