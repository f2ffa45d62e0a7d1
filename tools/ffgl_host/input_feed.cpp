/*
 * Supplies the input's pictures one at a time and overwrites their alpha from a second source when
 * a matte is given. openFeed must succeed first; readNextFrame then picks the index, readFrame
 * fetches picture and matte for it, and applyMatte joins them in feed.picture. The position lives
 * in feed.nextIndex, so looping is just a return to 0.
 */
#include "tools/ffgl_host/input_feed.h"

namespace {

// Puts the matte's first channel into the picture's alpha.
bool applyMatte(imageio::Image& picture, const imageio::Image& matte, std::string& error) {
    if (matte.width != picture.width || matte.height != picture.height) {
        error = "the matte is " + std::to_string(matte.width) + "x" + std::to_string(matte.height) +
                " but the input is " + std::to_string(picture.width) + "x" + std::to_string(picture.height);
        return false;
    }
    // Steps one RGBA pixel at a time; the size check above keeps the same index valid in both
    // buffers.
    for (size_t i = 0; i < picture.rgba.size(); i += 4)
        picture.rgba[i + 3] = matte.rgba[i];
    return true;
}

FrameSource::Read readFrame(InputFeed& feed, long index, std::string& error) {
    const FrameSource::Read r = feed.source.read(index, feed.picture, error);
    if (r != FrameSource::Read::Frame || !feed.hasMatte)
        return r;
    // A shorter matte sequence repeats.
    const long matteCount = feed.matteSource.frameCount();
    imageio::Image matte;
    // With 3 matte frames, index 7 uses matte frame 1. When the count is not positive the index
    // goes through unchanged, and running out of matte is then an error, not the end of the input.
    const FrameSource::Read m = feed.matteSource.read(matteCount > 0 ? index % matteCount : index, matte, error);
    if (m == FrameSource::Read::End) {
        error = "the matte " + feed.matteName + " has no frame " + std::to_string(index + 1);
        return FrameSource::Read::Failed;
    }
    if (m == FrameSource::Read::Failed || !applyMatte(feed.picture, matte, error))
        return FrameSource::Read::Failed;
    return FrameSource::Read::Frame;
}

}  // namespace

bool openFeed(InputFeed& feed, const std::string& input, const std::string& matte, bool loop, uint64_t maxPixels,
              std::string& error) {
    feed.name = input;
    feed.matteName = matte;
    feed.hasMatte = !matte.empty();
    feed.loop = loop;
    if (!feed.source.open(input, error, maxPixels))
        return false;
    if (feed.hasMatte && !feed.matteSource.open(matte, error, maxPixels)) {
        error = "matte: " + error;
        return false;
    }
    return true;
}

FrameSource::Read readNextFrame(InputFeed& feed, std::string& error) {
    // A still is read at index 0 every time, so it never runs out.
    if (feed.source.kind() == FrameSource::Kind::Still)
        feed.nextIndex = 0;
    FrameSource::Read r = readFrame(feed, feed.nextIndex, error);
    // Only an End past frame 0 wraps; the matte restarts too, since it is read by the same index.
    if (r == FrameSource::Read::End && feed.loop && feed.nextIndex > 0) {
        feed.nextIndex = 0;
        r = readFrame(feed, feed.nextIndex, error);
    }
    // End at index 0 means there is nothing to show, even after a wrap, so it becomes a failure.
    if (r == FrameSource::Read::End && feed.nextIndex == 0) {
        error = feed.name + " holds no frames";
        return FrameSource::Read::Failed;
    }
    if (r == FrameSource::Read::Frame)
        ++feed.nextIndex;
    return r;
}

std::string feedDamage(const InputFeed& feed) {
    std::string text;
    if (!feed.source.damage().empty())
        text = feed.name + ": " + feed.source.damage();
    if (feed.hasMatte && !feed.matteSource.damage().empty())
        text += (text.empty() ? "" : "; ") + std::string("matte ") + feed.matteName + ": " + feed.matteSource.damage();
    return text;
}
