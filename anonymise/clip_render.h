// The second pass: the clip decoded again and every frame of the output span drawn with its cover
// boxes and written, the sound and subtitle packets of the span copied beside them. Decoding, drawing
// and encoding run as stages with a few frames between them, each on a thread of its own; the drawing
// stage draws on the one renderer's GL context.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "anonymise/chunk_tracks.h"
#include "anonymise/clip_analysis.h"
#include "anonymise/cover_renderer.h"
#include "anonymise/media_reader.h"
#include "anonymise/media_writer.h"

struct ClipRender {
    // The next analysed frame's cover, in order, waiting until it is final; false after the last one
    // or when the first pass failed.
    std::function<bool(FrameCover&)> nextCover;
    FrameSpan span;  // the frames and packets to write
    FrameLook look;
};

// `written` receives the cover of every frame written, in order. `onFrame` is told the count
// written so far; `interrupted` stops the pass with an error.
bool renderClip(const ClipRender& clip, MediaReader& reader, MediaWriter& writer,
                CoverRenderer& renderer, const std::function<void(long)>& onFrame, const std::atomic<bool>& interrupted,
                std::vector<FrameCover>& written, std::string& error);
