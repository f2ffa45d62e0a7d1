/*
 * Sends rendered frames to PNG files or into an ffmpeg process. open chooses the kind of output
 * from the file name, write takes the frames, and close finishes the job. A still and a video get
 * their final file in close, so it must be called and its result checked. writeToSinks sits in
 * front: it turns premultiplied output into the form a sink needs before calling write.
 */
#include "tools/ffgl_host/frame_sink.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "tools/common/whole_file.h"

namespace {

// A dot that belongs to a folder does not count: "out.d/clip" has no extension, while
// "out.d/clip.PNG" gives "png".
std::string lowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos)
        return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

bool FrameSink::open(const std::string& target, int w, int h, double fps, int pngEvery, Backdrop backdrop,
                     std::string& error) {
    path = target;
    width = w;
    height = h;
    // At least 1, because write divides by it.
    every = pngEvery < 1 ? 1 : pngEvery;
    std::string patternError;
    // False without an error text means a plain file name; an error text means the pattern cannot
    // be used.
    const bool numbered = parseNamePattern(target, pattern, patternError);
    if (!patternError.empty()) {
        error = patternError;
        return false;
    }
    const std::string ext = lowerExtension(target);
    if (ext == "png") {
        sinkKind = numbered ? Kind::PngSequence : Kind::PngStill;
        keepAlpha = backdrop == Backdrop::None;
        return true;
    }
    if (numbered) {
        error = target + ": numbered outputs are PNG files (end the name in .png)";
        return false;
    }
    if (ext.empty()) {
        error = target + ": give the output a file extension (.png, .mp4, .mkv, .mov, .webm…)";
        return false;
    }
    sinkKind = Kind::Video;
    char size[32], rate[32];
    std::snprintf(size, sizeof size, "%dx%d", width, height);
    std::snprintf(rate, sizeof rate, "%g", fps);
    // Raw video carries no header, so pixel format, size and rate have to be stated before "-i -",
    // which reads the frames from standard input.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo",
                                     "-pix_fmt", "rgb24", "-s", size, "-framerate", rate, "-i", "-"};
    if (ext == "mp4" || ext == "mkv" || ext == "mov") {
        for (const char* a : {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"})
            argv.push_back(a);
        // 4:2:0 chroma needs even sides.
        if (width % 2 || height % 2) {
            // Rounds each side up to the next even number: 641x359 becomes 642x360.
            argv.push_back("-vf");
            argv.push_back("pad=ceil(iw/2)*2:ceil(ih/2)*2");
        }
        if (ext == "mp4" || ext == "mov") {
            // Moves the index to the front of the file, so playback can begin before the whole
            // file has loaded.
            argv.push_back("-movflags");
            argv.push_back("+faststart");
        }
    }
    // The encoder writes the partial file and reports on its own error output (kept, not shown):
    // ffmpeg may exit with status 0 after "No space left on device".
    argv.push_back("file:" + partialName(target));
    encoder = std::make_unique<Subprocess>();
    if (!encoder->start(argv, Subprocess::Pipe::ToChild, error, true)) {
        // With no encoder left, close and the destructor do not touch the target.
        encoder.reset();
        return false;
    }
    // Three bytes per pixel, sized once. The copy loop in write runs to this size, which is why a
    // frame of another size has to be refused first.
    rgb.resize(static_cast<size_t>(width) * height * 3);
    return true;
}

bool FrameSink::write(long frame, const imageio::Image& picture, std::string& error) {
    // Pictures may change size from file to file; a video keeps one size.
    if (sinkKind == Kind::Video && (picture.width != width || picture.height != height)) {
        error = path + " is " + std::to_string(width) + "x" + std::to_string(height) + " but frame " +
                std::to_string(frame + 1) + " is " + std::to_string(picture.width) + "x" +
                std::to_string(picture.height) + " (give --size)";
        return false;
    }
    switch (sinkKind) {
    case Kind::PngStill:
        // Each frame replaces the one before; close saves whichever came last.
        last = picture;
        return true;
    case Kind::PngSequence: {
        // With every at 3, frames 0, 3 and 6 are saved under the numbers 1, 2 and 3.
        if (frame % every != 0)
            return true;
        const std::string name = formatName(pattern, ++written);
        if (!imageio::savePng(name, picture, keepAlpha ? 4 : 3, error))
            return false;
        return true;
    }
    case Kind::Video:
        break;
    }
    // Drops the alpha byte; writeToSinks has already made these pixels opaque.
    for (size_t i = 0, j = 0; j < rgb.size(); i += 4, j += 3) {
        rgb[j] = picture.rgba[i];
        rgb[j + 1] = picture.rgba[i + 1];
        rgb[j + 2] = picture.rgba[i + 2];
    }
    if (!encoder->writeFully(rgb.data(), rgb.size())) {
        // The error text belongs to the encoder, so it is fetched after the process has ended and
        // before the object is released.
        encoder->finish();
        const std::string why = firstErrorLine(encoder->errorText());
        encoder.reset();
        discardPartialFile(path);
        error = "ffmpeg stopped while writing " + path + (why.empty() ? "" : ": " + why);
        return false;
    }
    return true;
}

bool FrameSink::close(std::string& error) {
    // A still that never received a frame falls through and reports success without making a file.
    if (sinkKind == Kind::PngStill && !last.rgba.empty())
        return imageio::savePng(path, last, keepAlpha ? 4 : 3, error);
    if (sinkKind != Kind::Video || !encoder)
        return true;
    // Any error the encoder printed means the file is not what was asked for, whatever its status.
    const bool exitedCleanly = encoder->finish();
    const std::string why = firstErrorLine(encoder->errorText());
    // Released before the outcome is judged, so the destructor will not discard a file committed
    // below.
    encoder.reset();
    if (!exitedCleanly || !why.empty()) {
        discardPartialFile(path);
        error = "ffmpeg could not write " + path + ": " + (why.empty() ? "it exited with an error" : why);
        return false;
    }
    return commitPartialFile(path, error);
}

// Moving a sink empties its encoder pointer, so destroying the moved-from object neither stops the
// process nor removes the file.
FrameSink::~FrameSink() {
    if (!encoder)
        return;
    encoder->stop();
    discardPartialFile(path);
}

bool writeToSinks(std::vector<FrameSink>& sinks, long frame, const imageio::Image& output,
                  const imageio::Image* under, std::string& error) {
    imageio::Image straight, opaque;
    for (FrameSink& sink : sinks) {
        imageio::Image& picture = sink.keepsAlpha() ? straight : opaque;
        // Both forms are made on first need and then shared, so several sinks of the same kind
        // cost one conversion per frame.
        if (picture.rgba.empty()) {
            picture = output;
            if (sink.keepsAlpha())
                unpremultiply(picture);
            else
                layOver(picture, under);
        }
        if (!sink.write(frame, picture, error))
            return false;
    }
    return true;
}

void unpremultiply(imageio::Image& picture) {
    for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
        const unsigned a = picture.rgba[i + 3];
        for (size_t c = 0; c < 3; ++c) {
            const unsigned v = picture.rgba[i + c];
            // Half of alpha is added to round to nearest: value 64 at alpha 128 gives (16320 + 64)
            // / 128 = 128. The cap covers colours larger than their alpha, and alpha 0 gives black
            // instead of a division by zero.
            picture.rgba[i + c] = a == 0 ? 0 : static_cast<unsigned char>(std::min(255u, (v * 255 + a / 2) / a));
        }
    }
}

void layOver(imageio::Image& picture, const imageio::Image* under) {
    const bool sameSize = under && under->width == picture.width && under->height == picture.height;
    for (int y = 0; y < picture.height; ++y) {
        const int uy = under ? (sameSize ? y : static_cast<int>(static_cast<long>(y) * under->height / picture.height)) : 0;
        for (int x = 0; x < picture.width; ++x) {
            unsigned char* p = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
            const unsigned rest = 255u - p[3];
            // Without a picture underneath the colours stay as they are, since premultiplied
            // colour is already the result over black.
            if (under && rest) {
                const int ux = sameSize ? x : static_cast<int>(static_cast<long>(x) * under->width / picture.width);
                const unsigned char* u = &under->rgba[(static_cast<size_t>(uy) * under->width + ux) * 4];
                // Adds the share of the lower picture that shows through: colour 64 at alpha 128
                // over 200 gives 64 + (200 * 127 + 127) / 255 = 164.
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<unsigned char>(std::min(255u, p[c] + (u[c] * rest + 127) / 255));
            }
            p[3] = 255;
        }
    }
}
