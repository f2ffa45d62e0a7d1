// Where output frames go: a numbered PNG sequence (printf pattern), a single PNG (the last frame)
// or a video encoded by the ffmpeg program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/common/image_io.h"
#include "tools/ffgl_host/name_pattern.h"
#include "tools/ffgl_host/subprocess.h"

// What the output's premultiplied pixels are laid over before they are written.
enum class Backdrop {
    None,   // PNG keeps the alpha (colours un-premultiplied); a video shows the output over black
    Black,  // everything opaque over black
    Input,  // everything opaque over the input picture, as a layer over the clip it came from
};

// Every file is written whole or not at all (tools/common/whole_file.h): a failed write, a full
// disk or an encoder that reports an error is a one-line error and leaves no file that looks done.
class FrameSink {
public:
    enum class Kind { PngSequence, PngStill, Video };

    FrameSink() = default;
    FrameSink(FrameSink&&) = default;
    FrameSink& operator=(FrameSink&&) = default;
    // A sink never closed (the run failed) stops its encoder and removes the unfinished video.
    ~FrameSink();

    // `pngEvery` keeps every n-th frame for a PNG sequence, numbered 1, 2, 3…
    bool open(const std::string& path, int width, int height, double fps, int pngEvery, Backdrop backdrop,
              std::string& error);
    Kind kind() const { return sinkKind; }
    // Whether this output keeps the alpha channel (a PNG with no backdrop).
    bool keepsAlpha() const { return keepAlpha; }

    // `picture` holds un-premultiplied RGBA for outputs that keep alpha, opaque RGBA for the others
    // (top-down rows; a video takes only the size given at open).
    bool write(long frame, const imageio::Image& picture, std::string& error);
    bool close(std::string& error);

private:
    Kind sinkKind = Kind::PngStill;
    std::string path;
    NamePattern pattern;
    int width = 0, height = 0;
    int every = 1;
    long written = 0;
    bool keepAlpha = false;
    imageio::Image last;
    std::unique_ptr<Subprocess> encoder;
    std::vector<unsigned char> rgb;
};

// Writes one frame of premultiplied output to every sink, each in the form it holds: un-premultiplied
// RGBA for PNGs that keep alpha, opaque RGB laid over the backdrop (`under`: the input picture for
// Backdrop::Input, else null for black) for the others.
bool writeToSinks(std::vector<FrameSink>& sinks, long frame, const imageio::Image& output,
                  const imageio::Image* under, std::string& error);

// Output pixels, read back premultiplied, turned into what a file holds.
void unpremultiply(imageio::Image& picture);
// Lays premultiplied pixels over `under` (nearest sample when its size differs; null for black).
void layOver(imageio::Image& picture, const imageio::Image* under);
