#include "tools/ffgl_host/frame_source.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tools/common/file_check.h"

namespace {

bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool isPictureFile(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos)
        return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : {"png", "jpg", "jpeg", "bmp", "tga", "pgm", "ppm", "pnm", "psd", "hdr"})
        if (ext == known)
            return true;
    return false;
}

// "file:" keeps ffmpeg from reading a name as an option or a protocol.
std::string ffmpegFileName(const std::string& path) { return "file:" + path; }

long probeField(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + "=");
    if (at == std::string::npos)
        return -1;
    const char* start = text.c_str() + at + key.size() + 1;
    char* end = nullptr;
    const long value = std::strtol(start, &end, 10);
    return end == start ? -1 : value;
}

}  // namespace

bool FrameSource::open(const std::string& location, std::string& error) {
    path = location;
    std::string patternError;
    if (parseNamePattern(location, pattern, patternError)) {
        sourceKind = Kind::Sequence;
        // Numbering may start anywhere from 0 to 4, as with ffmpeg's picture sequences.
        firstNumber = -1;
        for (long n = 0; n <= 4 && firstNumber < 0; ++n)
            if (fileExists(formatName(pattern, n)))
                firstNumber = n;
        if (firstNumber < 0) {
            error = "no file matches " + location + " (tried numbers 0 to 4 for the first frame)";
            return false;
        }
        count = 0;
        while (fileExists(formatName(pattern, firstNumber + count)))
            ++count;
        return true;
    }
    if (!patternError.empty()) {
        error = patternError;
        return false;
    }
    std::string why;
    if (!filecheck::readable(location, why)) {
        error = "cannot read " + location + ": " + why;
        return false;
    }
    if (isPictureFile(location)) {
        sourceKind = Kind::Still;
        if (!imageio::load(location, still, why)) {
            error = "cannot read " + location + ": " + why;
            return false;
        }
        count = 1;
        return true;
    }
    sourceKind = Kind::Video;
    std::string probe;
    const std::vector<std::string> argv = {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                           "stream=width,height", "-of", "default=noprint_wrappers=1",
                                           ffmpegFileName(location)};
    if (!runAndCapture(argv, probe, error)) {
        error = "cannot read " + location + " as a video: " + error;
        return false;
    }
    videoWidth = static_cast<int>(probeField(probe, "width"));
    videoHeight = static_cast<int>(probeField(probe, "height"));
    if (videoWidth <= 0 || videoHeight <= 0) {
        error = location + " holds no video stream";
        return false;
    }
    count = -1;
    return true;
}

bool FrameSource::startVideo(std::string& error) {
    decoder = std::make_unique<Subprocess>();
    const std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-noautorotate",
                                           "-i", ffmpegFileName(path), "-map", "0:v:0", "-f", "rawvideo",
                                           "-pix_fmt", "rgba", "-"};
    nextVideoFrame = 0;
    return decoder->start(argv, Subprocess::Pipe::FromChild, error);
}

FrameSource::Read FrameSource::read(long index, imageio::Image& out, std::string& error) {
    switch (sourceKind) {
    case Kind::Still:
        out = still;
        return Read::Frame;
    case Kind::Sequence: {
        if (index >= count)
            return Read::End;
        const std::string name = formatName(pattern, firstNumber + index);
        std::string why;
        if (!imageio::load(name, out, why)) {
            error = "cannot read frame " + name + ": " + why;
            return Read::Failed;
        }
        return Read::Frame;
    }
    case Kind::Video:
        break;
    }
    if (!decoder || index < nextVideoFrame) {
        if (decoder)
            decoder->stop();
        if (!startVideo(error))
            return Read::Failed;
    }
    const size_t frameBytes = static_cast<size_t>(videoWidth) * videoHeight * 4;
    out.width = videoWidth;
    out.height = videoHeight;
    out.rgba.resize(frameBytes);
    while (nextVideoFrame <= index) {
        const size_t got = decoder->readFully(out.rgba.data(), frameBytes);
        if (got == 0) {
            const bool clean = decoder->finish();
            decoder.reset();
            if (!clean) {
                error = "ffmpeg could not decode " + path;
                return Read::Failed;
            }
            count = nextVideoFrame;
            return Read::End;
        }
        if (got < frameBytes) {
            decoder->stop();
            decoder.reset();
            error = "frame " + std::to_string(nextVideoFrame) + " of " + path + " is cut short";
            return Read::Failed;
        }
        ++nextVideoFrame;
    }
    return Read::Frame;
}
