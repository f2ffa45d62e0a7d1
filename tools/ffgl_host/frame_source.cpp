/*
 * Delivers frames by index from a numbered picture sequence, a single picture or a video. open
 * tries the name as a pattern, then as a known picture extension, and otherwise asks ffprobe about
 * a video. read loads sequence pictures one at a time, while video frames come from one ffmpeg
 * process that runs forwards and is restarted to go back. Trouble that does not stop reading is
 * kept in damageText: sequence gaps are noted by open, early ends and decoder messages when a
 * video runs out.
 */
#include "tools/ffgl_host/frame_source.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tools/common/file_check.h"

namespace {

// Takes the error code form so that a path that cannot be examined counts as absent instead of
// throwing.
bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Goes by the name alone, in any letter case. A file with another extension, or none, is treated
// as a video by open.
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

// How to read a larger picture, after a refusal for its size.
std::string limitHint(const std::string& why) {
    // Recognises the refusal by its wording, so this phrase must stay in step with the message
    // imageio gives.
    return why.find(" read at most") != std::string::npos ? " (--max-pixels raises the limit)" : "";
}

// "file:" keeps ffmpeg from reading a name as an option or a protocol.
std::string ffmpegFileName(const std::string& path) { return "file:" + path; }

// The text after "key=" on its own line of ffprobe's output; empty when absent.
std::string probeText(const std::string& text, const std::string& key) {
    size_t at = 0;
    while ((at = text.find(key + "=", at)) != std::string::npos) {
        // The key must begin a line, or a search for "width" would also stop at "coded_width=".
        if (at == 0 || text[at - 1] == '\n') {
            const size_t start = at + key.size() + 1;
            // When no line end follows, the length is still larger than what remains, and substr
            // takes everything to the end.
            return text.substr(start, text.find_first_of("\r\n", start) - start);
        }
        at += key.size();
    }
    return {};
}

// Gives -1 for a missing, non-numeric ("N/A"), negative or too large value. Results never exceed
// INT32_MAX, so open can cast them to int without loss.
long probeField(const std::string& text, const std::string& key) {
    const std::string value = probeText(text, key);
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(value.c_str(), &end, 10);
    const bool bad = value.empty() || end == value.c_str() || errno == ERANGE || v < 0 || v > INT32_MAX;
    return bad ? -1 : static_cast<long>(v);
}

// Gives 0 for anything missing, unreadable or not positive, which open takes as unknown.
// "30000/1001" becomes about 29.97, and "0/0" becomes 0.
double probeNumber(const std::string& text, const std::string& key) {
    const std::string value = probeText(text, key);
    char* end = nullptr;
    double v = std::strtod(value.c_str(), &end);
    if (end && *end == '/') {  // a rate such as "30000/1001"
        const double denominator = std::strtod(end + 1, nullptr);
        v = denominator > 0.0 ? v / denominator : 0.0;
    }
    return std::isfinite(v) && v > 0.0 ? v : 0.0;
}

// The number of a file name that `pattern` would give it, or -1.
long numberOf(const NamePattern& pattern, const std::string& folder, const std::string& name) {
    // The pattern's prefix includes the folder, so the folder is put back before comparing.
    const std::string full = folder + name;
    const size_t fixed = pattern.prefix.size() + pattern.suffix.size();
    if (full.size() <= fixed || full.compare(0, pattern.prefix.size(), pattern.prefix) != 0 ||
        full.compare(full.size() - pattern.suffix.size(), pattern.suffix.size(), pattern.suffix) != 0)
        return -1;
    const std::string digits = full.substr(pattern.prefix.size(), full.size() - fixed);
    // Nine digits fit even a 32-bit long, so stol below cannot overflow.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const long number = std::stol(digits);
    // Formatting the number again rejects names with other padding: under a four-digit pattern
    // "f12.png" reads as 12, but 12 would be written "f0012.png".
    return formatName(pattern, number) == full ? number : -1;
}

}  // namespace

bool FrameSource::open(const std::string& location, std::string& error, uint64_t maxPixels) {
    path = location;
    pixelLimit = maxPixels;
    damageText.clear();
    std::string patternError;
    if (parseNamePattern(location, pattern, patternError)) {
        sourceKind = Kind::Sequence;
        // Numbering may start anywhere from 0 to 4, as with ffmpeg's picture sequences.
        firstNumber = -1;
        // Stops at the lowest number that exists, so a sequence holding both 0 and 1 starts at 0.
        for (long n = 0; n <= 4 && firstNumber < 0; ++n)
            if (fileExists(formatName(pattern, n)))
                firstNumber = n;
        if (firstNumber < 0) {
            error = "no file matches " + location + " (tried numbers 0 to 4 for the first frame)";
            return false;
        }
        count = 0;
        // Counts the unbroken run from the first number; the first missing file ends the sequence.
        while (fileExists(formatName(pattern, firstNumber + count)))
            ++count;
        // Needs firstNumber and count, so it comes after both are settled.
        findSequenceGap();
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
        if (!imageio::loadUpright(location, still, why, pixelLimit)) {
            error = "cannot read " + location + ": " + why + limitHint(why);
            return false;
        }
        count = 1;
        return true;
    }
    sourceKind = Kind::Video;
    std::string probe;
    // This output format prints bare key=value lines, the form probeText looks for. The first
    // video stream is chosen here as in startVideo, so the size describes the frames that get
    // decoded.
    const std::vector<std::string> argv = {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                           "stream=width,height,nb_frames,avg_frame_rate:format=duration",
                                           "-of", "default=noprint_wrappers=1",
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
    // Frames are decoded whole into memory: their size is bounded before the first is read.
    if (static_cast<uint64_t>(videoWidth) * static_cast<uint64_t>(videoHeight) > pixelLimit) {
        const std::string why = imageio::tooManyPixels(static_cast<uint64_t>(videoWidth),
                                                       static_cast<uint64_t>(videoHeight), pixelLimit);
        error = "cannot read " + location + ": its frames have " + why + limitHint(why);
        return false;
    }
    statedFrames = probeField(probe, "nb_frames");
    // Without a stored frame count, it is estimated from the duration: 10 seconds at 30000/1001
    // gives 299.7, so 300. The 1e9 bound keeps the result within a 32-bit long, and -1 switches
    // off the check for an early end.
    if (statedFrames <= 0) {
        const double seconds = probeNumber(probe, "duration"), rate = probeNumber(probe, "avg_frame_rate");
        statedFrames = seconds > 0.0 && rate > 0.0 && seconds * rate < 1e9 ? std::lround(seconds * rate) : -1;
    }
    // Unknown until read reaches the end of the stream; the stated number is used just to judge
    // damage.
    count = -1;
    return true;
}

// Lists the folder for files that fit the pattern but lie beyond the first missing number. With
// frames 1 to 5, 8 and 9, it reports that the numbering stops at 5 and that 2 more follow, 8 to 9.
void FrameSource::findSequenceGap() {
    const size_t slash = pattern.prefix.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : pattern.prefix.substr(0, slash + 1);
    // The number is part of a folder name here, so listing a single folder could not find the
    // later frames.
    if (pattern.suffix.find_first_of("/\\") != std::string::npos)
        return;
    const long last = firstNumber + count - 1;
    long nextFound = -1, lastFound = -1, later = 0;
    std::error_code code;
    // A folder that cannot be opened yields an empty listing, and no gap is reported.
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, code)) {
        const long n = numberOf(pattern, folder, entry.path().filename().string());
        if (n <= last + 1)  // last + 1 is missing, or the count would have reached it
            continue;
        ++later;
        // Entries arrive in no fixed order, so the lowest and highest numbers are tracked along
        // the way.
        nextFound = nextFound < 0 ? n : std::min(nextFound, n);
        lastFound = std::max(lastFound, n);
    }
    if (later == 0)
        return;
    damageText = "the numbering stops at " + formatName(pattern, last) + " but " + std::to_string(later) +
                 " more frame" + (later == 1 ? "" : "s") + " follow after a gap (" + formatName(pattern, nextFound) +
                 (lastFound > nextFound ? " to " + formatName(pattern, lastFound) : "") + "); they are not read";
}

// Records the first damage found and keeps it when the video is played again. With 300 stated
// frames the margin is 6: an end after 293 frames is reported, one after 294 is not. Decoder
// messages are reported even when the length is right.
void FrameSource::noteVideoEnd(const std::string& decoderErrors) {
    if (!damageText.empty())
        return;
    // Durations are approximate: a frame or two, or 2 %, less than stated is no damage.
    const bool endedEarly = statedFrames > 0 && nextVideoFrame < statedFrames - std::max(2L, statedFrames / 50);
    const std::string why = firstErrorLine(decoderErrors);
    if (!endedEarly && why.empty())
        return;
    damageText = endedEarly ? "it ended after " + std::to_string(nextVideoFrame) + " of its " +
                              std::to_string(statedFrames) + " frames"
                        : "it was read with errors";
    if (!why.empty())
        damageText += " (ffmpeg: " + why + ")";
}

bool FrameSource::startVideo(std::string& error) {
    decoder = std::make_unique<Subprocess>();
    // Rotation is left off so that frames keep the stored width and height that ffprobe gave; a
    // quarter turn would swap them and break the row layout read expects.
    const std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-noautorotate",
                                           "-i", ffmpegFileName(path), "-map", "0:v:0", "-f", "rawvideo",
                                           "-pix_fmt", "rgba", "-"};
    // The index of the frame that the pipe will deliver next; a new process begins again at 0.
    nextVideoFrame = 0;
    // Its error output is kept: a damaged file still ends with status 0, its errors printed.
    return decoder->start(argv, Subprocess::Pipe::FromChild, error, true);
}

FrameSource::Read FrameSource::read(long index, imageio::Image& out, std::string& error) {
    switch (sourceKind) {
    case Kind::Still:
        // The same picture answers any index, so a still has no end.
        out = still;
        return Read::Frame;
    case Kind::Sequence: {
        if (index >= count)
            return Read::End;
        const std::string name = formatName(pattern, firstNumber + index);
        std::string why;
        if (!imageio::loadUpright(name, out, why, pixelLimit)) {
            error = "cannot read frame " + name + ": " + why + limitHint(why);
            return Read::Failed;
        }
        return Read::Frame;
    }
    case Kind::Video:
        break;
    }
    // The pipe cannot go back. After frame 10 has been read, asking for 5, or for 10 again, starts
    // a new process and decodes from frame 0; reading in rising order avoids this.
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
    // Frames before the wanted one are decoded into the same buffer and overwritten by the next.
    while (nextVideoFrame <= index) {
        const size_t got = decoder->readFully(out.rgba.data(), frameBytes);
        // No bytes at a frame boundary means the stream is over. An error status makes this a
        // failure; otherwise it is a normal end, with any messages noted as damage.
        if (got == 0) {
            const bool clean = decoder->finish();
            const std::string errors = decoder->errorText();
            decoder.reset();
            if (!clean) {
                const std::string why = firstErrorLine(errors);
                error = "ffmpeg could not decode " + path + (why.empty() ? "" : ": " + why);
                return Read::Failed;
            }
            noteVideoEnd(errors);
            // The real length is known now and replaces the -1 set by open.
            count = nextVideoFrame;
            return Read::End;
        }
        // The stream broke off inside a frame, so the partly filled buffer is not passed on as a
        // picture.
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
