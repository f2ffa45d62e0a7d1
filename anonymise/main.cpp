// sentinex-anonymise: covers every face of a recorded clip. Pass 1 decodes the clip once and finds
// faces and cut signatures in every frame, in parallel; the clip's tracks are made with the past and
// the future in view; pass 2 decodes it again and draws each frame with the effect's own passes,
// copying sound and subtitles packet for packet. The passes overlap: pass 2 draws a stretch as soon
// as its tracks are final, a few seconds behind pass 1.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "anonymise/anonymise_options.h"
#include "anonymise/anonymising_look.h"
#include "anonymise/clip_analysis.h"
#include "anonymise/clip_render.h"
#include "anonymise/clip_tracks.h"
#include "anonymise/cover_feed.h"
#include "anonymise/cover_renderer.h"
#include "anonymise/display_rotation.h"
#include "anonymise/media_reader.h"
#include "anonymise/media_writer.h"
#include "anonymise/rasteriser_threads.h"
#include "anonymise/tracks_file.h"
#include "anonymise/usable_cores.h"
#include "tools/common/progress_bar.h"

namespace {

enum ExitCode { exitSuccess = 0, exitFailure = 1, exitUsage = 2 };

std::atomic<bool> interrupted{false};

void onSignal(int) { interrupted = true; }

int fail(const std::string& message, int code = exitFailure) {
    std::fprintf(stderr, "sentinex-anonymise: %s\n", message.c_str());
    return code;
}

// The frames to write, in the video time base: the whole clip, or the segment --start/--duration
// names, counted from the first frame's time.
FrameSpan outputSpan(const MediaReader& reader, const AnonymiseOptions& options) {
    // Only the seams between segments are boundaries: the first segment also takes what lies before
    // the first frame (sound primed ahead of it), the last one everything to the end.
    FrameSpan span;
    const AVStream* stream = reader.container()->streams[reader.videoStreamIndex()];
    const int64_t first = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const AVRational tb = reader.info().timeBase;
    const int64_t start = first + av_rescale_q(static_cast<int64_t>(std::llround(options.start * 1e6)), {1, 1000000}, tb);
    if (options.start > 0.0)
        span.begin = start;
    if (options.duration >= 0.0)
        span.end = start + av_rescale_q(static_cast<int64_t>(std::llround(options.duration * 1e6)), {1, 1000000}, tb);
    return span;
}

FrameSpan widened(const FrameSpan& span, double seconds, AVRational tb) {
    const int64_t margin = av_rescale_q(static_cast<int64_t>(seconds * 1e6), {1, 1000000}, tb);
    FrameSpan wide = span;
    if (span.begin != INT64_MIN)
        wide.begin = span.begin - margin;
    if (span.end != INT64_MAX)
        wide.end = span.end + margin;
    return wide;
}

// Whether two paths name one existing file.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool startAt(MediaReader& reader, const FrameSpan& span, std::string& error) {
    return span.begin == INT64_MIN || reader.seek(span.begin, error);
}

long expectedFrames(const MediaReader& reader, const FrameSpan& span) {
    const VideoInfo& info = reader.info();
    if (span.begin == INT64_MIN && span.end == INT64_MAX && info.expectedFrames > 0)
        return static_cast<long>(info.expectedFrames);
    const double fps = av_q2d(info.frameRate);
    const AVFormatContext* format = reader.container();
    double seconds = format->duration > 0 ? format->duration / 1e6 : 0.0;
    if (span.end != INT64_MAX || span.begin != INT64_MIN) {
        const double tb = av_q2d(info.timeBase);
        const double begin = span.begin == INT64_MIN ? 0.0 : span.begin * tb;
        const double end = span.end == INT64_MAX ? seconds : std::min(seconds, span.end * tb);
        seconds = std::max(0.0, end - std::max(0.0, begin));
    }
    return fps > 0.0 ? static_cast<long>(std::lround(seconds * fps)) : 0;
}

int run(const AnonymiseOptions& options) {
    std::string error;
    FrameLook look;
    if (!readAnonymiseLook(options.settings, look, error))
        return fail(error, exitUsage);
    MediaWriter::Kind kind;
    if (!outputKindFor(options.output, kind, error) ||
        (!options.tracksFile.empty() && !checkTracksPath(options.tracksFile, error)))
        return fail(error, exitUsage);
    if (sameFile(options.input, options.output) ||
        (!options.tracksFile.empty() && sameFile(options.input, options.tracksFile)))
        return fail("the output would replace the input " + options.input, exitUsage);
    const auto started = std::chrono::steady_clock::now();
    const bool showProgress = !options.quiet;

    // Everything that can refuse the run is opened before the first pass: the input twice (one
    // reading per pass), the output under its temporary name and the GL context.
    // The first reader goes when its pass is done: its decoder's frames are no use to the second.
    auto first = std::make_unique<MediaReader>();
    MediaReader second;
    if (!first->open(options.input, options.sequenceFps, error) || !second.open(options.input, options.sequenceFps, error))
        return fail(error);
    const VideoInfo info = first->info();
    MediaWriter writer;
    EncoderSettings encoding;
    encoding.codec = options.codec;
    encoding.quality = options.quality;
    encoding.options = options.codecOptions;
    encoding.keepAlpha = info.hasAlpha || look.composite.background == Background::Cutout ||
                         look.composite.background == Background::GraphicsOnly;
    if (!writer.open(options.output, second, encoding, error))
        return fail(error);
    // One drawing context (see rasteriser_threads.h), its rasteriser threads set before it is made.
    applyRasteriserThreads(usableCores());
    CoverRenderer renderer;
    if (!renderer.open(info.width, info.height, error))
        return fail(error);
    headless::releaseCurrent();

    // Pass 1 finds the faces and signatures of every frame of the span and its margins on a thread
    // of its own, and hands each frame on as soon as it and those before it are done. Pass 2 draws a
    // stretch as soon as its tracks are final: when the first pass has read reachSeconds past it.
    const FrameSpan span = outputSpan(*first, options);
    ClipTracking tracking;
    tracking.hideTextureTracks = !options.coverWeak;
    const FrameSpan analysed = widened(span, tracking.reachSeconds, info.timeBase);
    if (!startAt(*first, analysed, error) || !startAt(second, analysed, error))
        return fail(error);
    FaceFinding finding;
    finding.minFacePixels = options.minFace;
    int shownWidth = 0, shownHeight = 0;
    shownSize(info.width, info.height, info.rotation, shownWidth, shownHeight);
    CoverFeed feed(shownWidth, shownHeight, tracking);
    ClipAnalysis analysis;
    std::atomic<bool> secondStopped{false};
    bool firstOk = false;
    std::string firstError;
    const long expected = expectedFrames(*first, span);
    std::thread firstPass([&] {
        firstOk = analyseClip(*first, analysed, finding, 0, [&](long) { return !interrupted && !secondStopped; },
                              analysis, firstError, [&](size_t i) {
                                  feed.add(analysis.pts[i], analysis.times[i], analysis.faces[i],
                                           analysis.signatures[i], analysis.motion[i]);
                              });
        // Its decoder's frames are no use to the second pass.
        first.reset();
        if (firstOk)
            feed.finish();
        else
            feed.fail();
    });
    std::vector<FrameCover> written;
    std::string secondError;
    bool secondOk = false;
    {
        ProgressBar bar(showProgress, "covering faces", expected);
        const ClipRender clip{[&](FrameCover& cover) { return feed.next(cover); }, span, look};
        secondOk = renderClip(clip, second, writer, renderer, [&](long done) { bar.update(done); }, interrupted,
                              written, secondError);
        secondStopped = !secondOk;
        firstPass.join();
        if (firstOk && secondOk)
            bar.finish(static_cast<long>(written.size()));
    }
    if (interrupted)
        return fail("interrupted; nothing was written");
    if (!firstOk)
        return fail(firstError);
    if (!secondOk)
        return fail(secondError);
    if (analysis.pts.empty())
        return fail(span.begin == INT64_MIN ? options.input + " holds no frame"
                                            : "--start lies beyond the end of " + options.input);
    const long toWrite = static_cast<long>(
        std::count_if(analysis.pts.begin(), analysis.pts.end(), [&](int64_t p) { return span.contains(p); }));
    if (static_cast<long>(written.size()) != toWrite)
        return fail(options.input + " gave " + std::to_string(written.size()) + " frames the second time, not " +
                    std::to_string(toWrite));
    std::vector<TracksFrame> tracksFrames;
    long coveredBoxes = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        tracksFrames.push_back({static_cast<long>(i), written[i].time, &written[i].boxes});
        coveredBoxes += static_cast<long>(written[i].boxes.size());
    }
    if (!options.tracksFile.empty() && !writeTracks(options.tracksFile, shownWidth, shownHeight, tracksFrames, error))
        return fail(error);
    if (!writer.finish(error)) {
        if (!options.tracksFile.empty())
            std::remove(options.tracksFile.c_str());
        return fail(error);
    }
    if (!options.quiet) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "wrote %s: %ld frames, %ld face boxes, %d sound/subtitle streams copied, %s\n",
                     options.output.c_str(), static_cast<long>(written.size()), coveredBoxes, writer.copiedStreams(),
                     clockText(seconds).c_str());
    }
    return exitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
    AnonymiseOptions options;
    std::string error;
    if (!parseAnonymiseOptions(argc, argv, options, error))
        return fail(error, exitUsage);
    if (options.help) {
        std::fputs(anonymiseUsage, stdout);
        return exitSuccess;
    }
    av_log_set_level(AV_LOG_QUIET);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    return run(options);
}
