// ffgl_host: a small headless FFGL 2.x host for Linux and Windows. It loads any plugin, speaks to
// it only through plugMain, and runs it once per frame over pictures or video on a headless OpenGL
// 4.1 core context (Mesa's surfaceless EGL on Linux, WGL on a hidden window on Windows).
#include "platform/gl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ffgl/ffgl_abi.h"
#include "ffgl/reader/plugin_module.h"
#include "platform/gl_loader.h"
#include "tools/common/error_output.h"
#include "tools/common/file_check.h"
#include "tools/common/headless_gl.h"
#include "tools/common/image_io.h"
#include "tools/common/printable_text.h"
#include "tools/common/progress_bar.h"
#include "tools/ffgl_host/frame_sink.h"
#include "tools/ffgl_host/gl_state.h"
#include "tools/ffgl_host/host_gl.h"
#include "tools/ffgl_host/host_options.h"
#include "tools/ffgl_host/host_process.h"
#include "tools/ffgl_host/input_feed.h"
#include "tools/ffgl_host/name_pattern.h"
#include "ffgl/reader/parameter_setting.h"
#include "tools/ffgl_host/plugin_info_text.h"
#include "tools/ffgl_host/state_report.h"

namespace {

constexpr int kFailure = 1;
constexpr int kBadCommandLine = 2;
constexpr int kStateLeaked = 3;

int fail(const std::string& message, int status = kFailure) {
    // On a terminal, first clear a progress bar that may be on the line.
    std::fprintf(stderr, "%sffgl_host: %s\n", errorOutputIsTerminal() ? "\r\x1b[K" : "",
                 printableText(message).c_str());
    return status;
}

void warn(const std::string& message) {
    std::fprintf(stderr, "%sffgl_host: warning: %s\n", errorOutputIsTerminal() ? "\r\x1b[K" : "",
                 printableText(message).c_str());
}

// An input that ended early or skips frames is a warning, or with --strict the run's failure. Each
// damage is told once.
bool reportDamage(const InputFeed& feed, const HostOptions& o, std::string& told, std::string& error) {
    const std::string damage = feedDamage(feed);
    if (damage.empty() || damage == told)
        return true;
    told = damage;
    if (o.strict) {
        error = damage + " (--strict)";
        return false;
    }
    warn(damage);
    return true;
}

void logFromPlugin(const char* message) {
    if (!message)
        return;
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::fprintf(stderr, "plugin: %s\n", printableText(text).c_str());
}

// The plugin instance and the host's GL objects around it, from instantiation to de-instantiation.
struct Session {
    PluginModule* plugin = nullptr;
    FFInstanceID instance = nullptr;
    FFGLViewportStruct viewport{};
    HostInput input;
    HostOutput output;
    ExpectedGlState expected;
    StateReport report;
};

// --set settings first (at time 0), then --set-at settings, ordered by time.
bool collectSettings(const HostOptions& o, const std::vector<ParameterDescription>& table,
                     std::vector<TimedSetting>& timed, std::string& error) {
    for (const std::string& s : o.settings) {
        TimedSetting t;
        t.setting = s;
        if (!parseSetting(table, s, t.assignments, error))
            return false;
        timed.push_back(t);
    }
    for (const std::string& s : o.timedSettings) {
        TimedSetting t;
        if (!parseTimedSetting(table, s, t, error))
            return false;
        timed.push_back(t);
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const TimedSetting& a, const TimedSetting& b) { return a.seconds < b.seconds; });
    return true;
}

bool applySetting(const Session& session, const TimedSetting& setting, std::string& error) {
    for (const ParameterAssignment& a : setting.assignments) {
        SetParameterStruct record{};
        record.ParameterNumber = a.id;
        record.NewParameterValue = a.isText ? ffFromPointer(a.text.c_str()) : ffFromFloat(a.value);
        if (session.plugin->callPtr(FF_SET_PARAMETER, &record, session.instance).UIntValue != FF_SUCCESS) {
            error = "the plugin refused \"" + setting.setting + "\"";
            return false;
        }
    }
    return true;
}

bool createGlContext(headless::Context& context, std::string& error) {
    if (!headless::createContext(context, error)) {
        error = "no OpenGL context: " + error;
        return false;
    }
    const bool loaded = platform::loadGLEntryPoints();
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (!loaded || major < 4 || (major == 4 && minor < 1)) {
        error = "OpenGL 4.1 is not available on this context (" + headless::rendererName() + ")";
        return false;
    }
    return true;
}

// Points the expected state at the host's framebuffer and hands the plugin a clean context.
void setHostTarget(Session& session, int width, int height) {
    session.expected.framebuffer = session.output.framebuffer;
    session.expected.viewport[2] = width;
    session.expected.viewport[3] = height;
    session.viewport = {0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    resetGlState(session.expected);
}

bool instantiate(Session& session, std::string& error) {
    session.instance = session.plugin->callPtr(FF_INSTANTIATE_GL, &session.viewport).PointerValue;
    session.expected.checkTarget = false;
    checkState(session.report, "instantiation", -1, session.expected);
    if (!session.instance || session.instance == reinterpret_cast<FFInstanceID>(uintptr_t{FF_FAIL})) {
        session.instance = nullptr;
        error = "the plugin failed to instantiate";
        return false;
    }
    resetGlState(session.expected);
    const SetHostinfoStruct hostInfo{"ffgl_host", "1.0"};
    session.plugin->callPtr(FF_SET_HOSTINFO, &hostInfo, session.instance);
    return true;
}

void deinstantiate(Session& session) {
    if (!session.instance)
        return;
    resetGlState(session.expected);
    session.plugin->callUInt(FF_DEINSTANTIATE_GL, 0, session.instance);
    session.expected.checkTarget = false;
    checkState(session.report, "de-instantiation", -1, session.expected);
    session.instance = nullptr;
}

// Without a fixed output size the output follows the input, and the plugin hears of the new size.
bool followInputSize(Session& session, const imageio::Image& picture, std::string& error) {
    if (picture.width == session.output.width && picture.height == session.output.height)
        return true;
    if (!ensureOutput(session.output, picture.width, picture.height)) {
        error = "cannot resize the host's framebuffer";
        return false;
    }
    setHostTarget(session, picture.width, picture.height);
    session.plugin->callPtr(FF_RESIZE, &session.viewport, session.instance);
    return true;
}

bool processFrame(Session& session, const imageio::Image& picture, bool padTexture, double clipTime, long frame,
                  std::string& error) {
    if (!ensureInput(session.input, picture.width, picture.height, padTexture)) {
        error = "cannot create the input texture";
        return false;
    }
    uploadInput(session.input, picture);
    double hostTime = clipTime;
    session.plugin->callPtr(FF_SET_TIME, &hostTime, session.instance);

    resetGlState(session.expected);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const HostInput& in = session.input;
    FFGLTextureStruct texture{static_cast<uint32_t>(in.width), static_cast<uint32_t>(in.height),
                              static_cast<uint32_t>(in.hardwareWidth), static_cast<uint32_t>(in.hardwareHeight),
                              in.texture};
    FFGLTextureStruct* textures[] = {&texture};
    ProcessOpenGLStruct record{1, textures, session.output.framebuffer};
    const FFResult result = session.plugin->callPtr(FF_PROCESS_OPENGL, &record, session.instance).UIntValue;
    session.expected.checkTarget = true;
    checkState(session.report, "frame", frame, session.expected);
    resetGlState(session.expected);
    if (result != FF_SUCCESS) {
        error = "frame " + std::to_string(frame + 1) + ": the plugin answered FAIL";
        return false;
    }
    return true;
}

// The hold of the first frame (see --hold): at least this many frames, and this much longer at most.
constexpr long kHoldLeastFrames = 10;
constexpr double kHoldLongerAtMost = 4.0;

// Runs the first frame again and again at clip time 0 until the plugin's output settles: FFGL has
// no call that tells when an effect's own later work (a detection on a worker thread) has answered,
// so the host goes by what it draws. `output` gets the last frame.
bool holdFirstFrame(Session& session, const imageio::Image& picture, const HostOptions& o, imageio::Image& output,
                    std::string& error) {
    const auto begin = std::chrono::steady_clock::now();
    imageio::Image previous;
    for (long held = 1;; ++held) {
        if (!processFrame(session, picture, o.padTexture, 0.0, 0, error))
            return false;
        readOutput(session.output, output);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const bool settled = held >= kHoldLeastFrames && elapsed >= o.hold && output.rgba == previous.rgba;
        if (settled || elapsed >= o.hold + kHoldLongerAtMost)
            return true;
        previous = output;
        if (o.pace)
            std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / o.fps));
    }
}

// Runs the frames; returns how many ran, or -1 with `error` set.
long runFrames(Session& session, InputFeed& feed, std::vector<FrameSink>& sinks, const HostOptions& o,
               const std::vector<TimedSetting>& timed, double& seconds, double& heldSeconds, std::string& error) {
    const long total = o.frames > 0 ? o.frames : feed.source.frameCount();
    ProgressBar progress(!o.quiet && (o.progress || errorOutputIsTerminal()), "", total);
    auto start = std::chrono::steady_clock::now();
    size_t nextTimed = 0;
    long frame = 0;
    imageio::Image output;
    for (; total < 0 || frame < total; ++frame) {
        const double clipTime = frame / o.fps;
        if (o.pace)
            std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                      std::chrono::duration<double>(clipTime)));
        // The first frame was read to learn the input's size.
        if (frame > 0) {
            const FrameSource::Read r = readNextFrame(feed, error);
            if (r == FrameSource::Read::End)
                break;
            if (r == FrameSource::Read::Failed)
                return -1;
        }
        for (; nextTimed < timed.size() && timed[nextTimed].seconds <= clipTime + 1e-9; ++nextTimed)
            if (!applySetting(session, timed[nextTimed], error))
                return -1;
        if (o.width == 0 && !followInputSize(session, feed.picture, error))
            return -1;
        const bool held = frame == 0 && o.hold > 0.0;
        if (held ? !holdFirstFrame(session, feed.picture, o, output, error)
                 : !processFrame(session, feed.picture, o.padTexture, clipTime, frame, error))
            return -1;
        // The clip's real time starts when its first frame is out.
        if (held) {
            const auto now = std::chrono::steady_clock::now();
            heldSeconds = std::chrono::duration<double>(now - start).count();
            start = now;
        }
        if (!sinks.empty()) {
            if (!held)
                readOutput(session.output, output);
            if (!writeToSinks(sinks, frame, output, o.backdrop == Backdrop::Input ? &feed.picture : nullptr, error))
                return -1;
        }
        progress.update(frame + 1);
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    progress.finish(frame);
    return frame;
}

// Every output is checked before anything runs: a missing folder must not wait for the last frame.
bool checkOutputs(const std::vector<std::string>& outputs, std::string& error) {
    for (const std::string& target : outputs) {
        NamePattern pattern;
        std::string patternError, why;
        const std::string name = parseNamePattern(target, pattern, patternError) ? formatName(pattern, 1) : target;
        if (!filecheck::writable(name, why)) {
            error = "cannot write " + name + ": " + why;
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    prepareHostProcess();
    imageio::setPngCompression(4);
    HostOptions o;
    std::string error;
    if (!parseHostOptions(argc, argv, o, error))
        return fail(error, kBadCommandLine);
    if (o.help) {
        std::fputs(kHostUsage, stdout);
        return 0;
    }

    if (!checkOutputs(o.outputs, error))
        return fail(error);

    PluginModule plugin;
    PluginDescription description;
    if (!plugin.open(o.plugin, logFromPlugin, error))
        return fail(error);
    if (!describePlugin(plugin, description, error))
        return fail(o.plugin + ": " + error);
    if (description.apiMajor < 2)
        return fail(o.plugin + " is not an FFGL 2.x plugin (API " + std::to_string(description.apiMajor) + "." +
                    std::to_string(description.apiMinor) + ")");
    if (!plugin.initialise())
        return fail("the plugin failed to initialise");
    const std::vector<ParameterDescription> table = describeParameters(plugin);
    if (o.info) {
        printPluginInfo(stdout, description, table);
        plugin.deinitialise();
        return 0;
    }
    std::vector<TimedSetting> timed;
    if (!collectSettings(o, table, timed, error))
        return fail(error, kBadCommandLine);

    InputFeed feed;
    std::string toldDamage;
    if (!openFeed(feed, o.input, o.matte, o.frames > 0, o.maxPixels, error) ||
        !reportDamage(feed, o, toldDamage, error) || readNextFrame(feed, error) != FrameSource::Read::Frame)
        return fail(error);
    const int width = o.width > 0 ? o.width : feed.picture.width;
    const int height = o.width > 0 ? o.height : feed.picture.height;
    std::vector<FrameSink> sinks(o.outputs.size());
    for (size_t i = 0; i < sinks.size(); ++i)
        if (!sinks[i].open(o.outputs[i], width, height, o.fps, o.pngEvery, o.backdrop, error))
            return fail(error);

    headless::Context context;
    if (!createGlContext(context, error))
        return fail(error);
    Session session;
    session.plugin = &plugin;
    session.report.enabled = o.checkState;
    if (!ensureOutput(session.output, width, height))
        return fail("cannot create the host's framebuffer");
    setHostTarget(session, width, height);
    // A failed run tears down as a finished one does: the plugin, the host's GL objects, the context.
    auto tearDown = [&]() {
        plugin.deinitialise();
        releaseInput(session.input);
        releaseOutput(session.output);
        headless::destroyContext(context);
    };
    if (!instantiate(session, error)) {
        tearDown();
        return fail(error);
    }
    double seconds = 0.0, heldSeconds = 0.0;
    const long frames = runFrames(session, feed, sinks, o, timed, seconds, heldSeconds, error);
    deinstantiate(session);
    const int outputWidth = session.output.width, outputHeight = session.output.height;
    tearDown();
    // A video's damage shows once it has been read to its end; with --strict no output is finished.
    if (frames < 0 || !reportDamage(feed, o, toldDamage, error))
        return fail(error);
    for (FrameSink& sink : sinks)
        if (!sink.close(error))
            return fail(error);
    if (!o.quiet) {
        char hold[48] = "";
        if (heldSeconds > 0.0)
            std::snprintf(hold, sizeof hold, ", the first held for %.2f s", heldSeconds);
        std::fprintf(stderr, "ffgl_host: %ld frames at %dx%d in %.2f s (%.1f frames/s)%s\n", frames, outputWidth,
                     outputHeight, seconds, framesPerSecond(frames, seconds), hold);
    }

    if (session.report.leakyCalls > 0) {
        std::fprintf(stderr, "ffgl_host: GL state leaked after %ld of %ld plugin calls\n", session.report.leakyCalls,
                     session.report.calls);
        if (o.strict)
            return kStateLeaked;
    }
    return 0;
}
