// ffgl_host: a small headless FFGL 2.x host for Linux. It loads any plugin with dlopen, speaks to
// it only through plugMain, and runs it once per frame over pictures or video on an OpenGL 4.1
// core context of Mesa's surfaceless EGL platform.
#include <GL/glew.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ffgl/ffgl_abi.h"
#include "tools/common/headless_gl.h"
#include "tools/common/image_io.h"
#include "tools/ffgl_host/frame_sink.h"
#include "tools/ffgl_host/frame_source.h"
#include "tools/ffgl_host/gl_state.h"
#include "tools/ffgl_host/host_gl.h"
#include "tools/ffgl_host/host_options.h"
#include "tools/ffgl_host/parameter_setting.h"
#include "tools/ffgl_host/plugin_module.h"
#include "tools/ffgl_host/progress.h"

namespace {

constexpr int kFailure = 1;
constexpr int kBadCommandLine = 2;
constexpr int kStateLeaked = 3;

int fail(const std::string& message, int status = kFailure) {
    // On a terminal, first clear a progress bar that may be on the line.
    std::fprintf(stderr, "%sffgl_host: %s\n", isatty(STDERR_FILENO) ? "\r\x1b[K" : "", message.c_str());
    return status;
}

void logFromPlugin(const char* message) {
    if (!message)
        return;
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::fprintf(stderr, "plugin: %s\n", text.c_str());
}

std::string formatFloat(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

void printInfo(const PluginDescription& d, const std::vector<ParameterDescription>& table) {
    std::printf("Plugin:      %s \"%s\" (%s)\n", d.id.c_str(), d.name.c_str(), pluginTypeName(d.type));
    std::printf("FFGL API:    %u.%u\n", d.apiMajor, d.apiMinor);
    if (d.hasExtendedInfo) {
        std::printf("Version:     %u.%u\n", d.versionMajor, d.versionMinor);
        std::printf("Description: %s\n", d.description.c_str());
        std::printf("About:       %s\n", d.about.c_str());
    }
    if (!d.shortName.empty())
        std::printf("Short name:  %s\n", d.shortName.c_str());
    std::printf("Inputs:      %u..%u\n", d.minInputs, d.maxInputs);
    std::printf("Set time:    %s\n", d.setTimeSupported ? "supported" : "not supported");
    std::printf("Top-left textures: %s\n", d.topLeftTextures ? "supported" : "not supported");
    std::printf("Parameters (%zu):\n", table.size());
    std::printf("%4s  %-20s %-10s %-12s %-12s %-11s %s\n", "id", "name", "type", "default", "range", "group",
                "options");
    for (const ParameterDescription& p : table) {
        std::string def, range, options;
        if (isTextParameter(p.type)) {
            def = "\"" + p.defaultText + "\"";
        } else if (p.type == FF_TYPE_OPTION) {
            const int e = nearestElement(p, p.defaultValue);
            def = e >= 0 ? p.elements[static_cast<size_t>(e)].name : formatFloat(p.defaultValue);
            for (const OptionElement& element : p.elements)
                options += (options.empty() ? "" : ", ") + element.name;
        } else if (p.type == FF_TYPE_BOOLEAN || p.type == FF_TYPE_EVENT) {
            def = p.defaultValue > 0.5f ? "on" : "off";
        } else {
            def = formatFloat(p.defaultValue);
            range = formatFloat(p.min) + ".." + formatFloat(p.max);
        }
        char line[512];
        std::snprintf(line, sizeof line, "%4u  %-20s %-10s %-12s %-12s %-11s", p.id, p.name.c_str(),
                      parameterTypeName(p.type), def.c_str(), range.c_str(), p.group.c_str());
        std::string text = line + options + (p.visible ? "" : " (hidden)");
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        std::printf("%s\n", text.c_str());
    }
}

// A leak's kind: its text with numbers (object names, units) left out.
std::string leakKind(const std::string& leak) {
    std::string kind;
    for (char c : leak)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            kind += c;
        else if (kind.empty() || kind.back() != '#')
            kind += '#';
    return kind;
}

// Collects the GL state leaks of a run: each kind of leak is reported when first seen.
struct StateReport {
    bool enabled = false;
    long leakyCalls = 0;
    long calls = 0;
    std::set<std::string> seen;

    void check(const char* after, long frame, const ExpectedGlState& expected) {
        if (!enabled)
            return;
        ++calls;
        const std::vector<std::string> leaks = findStateLeaks(expected);
        if (leaks.empty())
            return;
        ++leakyCalls;
        std::string fresh;
        for (const std::string& leak : leaks)
            if (seen.insert(leakKind(leak)).second)
                fresh += (fresh.empty() ? "" : "; ") + leak;
        if (!fresh.empty()) {
            std::string where = after;
            if (frame >= 0)
                where += " " + std::to_string(frame + 1);
            std::fprintf(stderr, "ffgl_host: GL state after %s: %s\n", where.c_str(), fresh.c_str());
        }
    }
};

bool glVersionAtLeast41() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major > 4 || (major == 4 && minor >= 1);
}

bool applyAssignments(const PluginModule& plugin, FFInstanceID instance, const std::vector<ParameterAssignment>& list,
                      const std::string& setting, std::string& error) {
    for (const ParameterAssignment& a : list) {
        SetParameterStruct record{};
        record.ParameterNumber = a.id;
        record.NewParameterValue = a.isText ? ffFromPointer(a.text.c_str()) : ffFromFloat(a.value);
        if (plugin.callPtr(FF_SET_PARAMETER, &record, instance).UIntValue != FF_SUCCESS) {
            error = "the plugin refused \"" + setting + "\"";
            return false;
        }
    }
    return true;
}

// Puts the matte's first channel into the picture's alpha.
bool applyMatte(imageio::Image& picture, const imageio::Image& matte, std::string& error) {
    if (matte.width != picture.width || matte.height != picture.height) {
        error = "the matte is " + std::to_string(matte.width) + "x" + std::to_string(matte.height) +
                " but the input is " + std::to_string(picture.width) + "x" + std::to_string(picture.height);
        return false;
    }
    for (size_t i = 0; i < picture.rgba.size(); i += 4)
        picture.rgba[i + 3] = matte.rgba[i];
    return true;
}

FFInstanceID failPointer() { return reinterpret_cast<FFInstanceID>(uintptr_t{FF_FAIL}); }

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);  // a dead ffmpeg shows as a failed write, not a killed host
    // Frame-sized buffers come and go every frame: keep them in the heap instead of fresh pages.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    imageio::setPngCompression(4);
    HostOptions o;
    std::string error;
    if (!parseHostOptions(argc, argv, o, error))
        return fail(error, kBadCommandLine);
    if (o.help) {
        std::fputs(kHostUsage, stdout);
        return 0;
    }

    PluginModule plugin;
    if (!plugin.open(o.plugin, logFromPlugin, error))
        return fail(error);
    PluginDescription description;
    if (!describePlugin(plugin, description, error))
        return fail(o.plugin + ": " + error);
    if (description.apiMajor < 2)
        return fail(o.plugin + " is not an FFGL 2.x plugin (API " + std::to_string(description.apiMajor) + "." +
                    std::to_string(description.apiMinor) + ")");
    if (plugin.callUInt(FF_INITIALISE_V2) != FF_SUCCESS)
        return fail("the plugin failed to initialise");
    const std::vector<ParameterDescription> table = describeParameters(plugin);
    if (o.info) {
        printInfo(description, table);
        plugin.callUInt(FF_DEINITIALISE);
        return 0;
    }

    std::vector<TimedSetting> timed;
    for (const std::string& s : o.settings) {
        TimedSetting t;
        t.setting = s;
        if (!parseSetting(table, s, t.assignments, error))
            return fail(error, kBadCommandLine);
        timed.push_back(t);
    }
    for (const std::string& s : o.timedSettings) {
        TimedSetting t;
        if (!parseTimedSetting(table, s, t, error))
            return fail(error, kBadCommandLine);
        timed.push_back(t);
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const TimedSetting& a, const TimedSetting& b) { return a.seconds < b.seconds; });

    FrameSource source, matteSource;
    if (!source.open(o.input, error))
        return fail(error);
    if (!o.matte.empty() && !matteSource.open(o.matte, error))
        return fail("matte: " + error);

    imageio::Image picture, matte;
    auto readInput = [&](long index, std::string& why) {
        const FrameSource::Read r = source.read(index, picture, why);
        if (r != FrameSource::Read::Frame || o.matte.empty())
            return r;
        const long matteCount = matteSource.frameCount();
        const long matteIndex = matteCount > 0 ? index % matteCount : index;
        const FrameSource::Read m = matteSource.read(matteIndex, matte, why);
        if (m == FrameSource::Read::End) {
            why = "the matte " + o.matte + " has no frame " + std::to_string(index + 1);
            return FrameSource::Read::Failed;
        }
        if (m == FrameSource::Read::Failed || !applyMatte(picture, matte, why))
            return FrameSource::Read::Failed;
        return FrameSource::Read::Frame;
    };
    if (readInput(0, error) != FrameSource::Read::Frame)
        return fail(error.empty() ? o.input + " holds no frames" : error);

    const bool fixedSize = o.width > 0;
    int width = fixedSize ? o.width : picture.width;
    int height = fixedSize ? o.height : picture.height;
    const Backdrop backdrop = o.backdrop;
    std::vector<FrameSink> sinks(o.outputs.size());
    for (size_t i = 0; i < sinks.size(); ++i)
        if (!sinks[i].open(o.outputs[i], width, height, o.fps, o.pngEvery, backdrop, error))
            return fail(error);

    headless::Context context;
    if (!headless::createContext(context, error))
        return fail("no OpenGL context: " + error);
    const GLenum glewResult = glewInit();
    // Debian's GLEW is built for GLX: under EGL it loads everything, then reports the missing X display.
    if ((glewResult != GLEW_OK && glewResult != GLEW_ERROR_NO_GLX_DISPLAY) || !glVersionAtLeast41())
        return fail("OpenGL 4.1 is not available on this context (" + headless::rendererName() + ")");

    HostInput input;
    HostOutput output;
    if (!ensureOutput(output, width, height) || !ensureInput(input, picture.width, picture.height, o.padTexture))
        return fail("cannot create the host's textures and framebuffer");
    ExpectedGlState expected;
    expected.framebuffer = output.framebuffer;
    expected.viewport[2] = width;
    expected.viewport[3] = height;
    resetGlState(expected);

    StateReport report;
    report.enabled = o.checkState;
    FFGLViewportStruct viewport{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    FFInstanceID instance = plugin.callPtr(FF_INSTANTIATE_GL, &viewport).PointerValue;
    expected.checkTarget = false;
    report.check("instantiation", -1, expected);
    if (!instance || instance == failPointer()) {
        plugin.callUInt(FF_DEINITIALISE);
        return fail("the plugin failed to instantiate");
    }
    resetGlState(expected);
    const SetHostinfoStruct hostInfo{"ffgl_host", "1.0"};
    plugin.callPtr(FF_SET_HOSTINFO, &hostInfo, instance);

    auto deinstantiate = [&]() {
        resetGlState(expected);
        expected.checkTarget = false;
        plugin.callUInt(FF_DEINSTANTIATE_GL, 0, instance);
        report.check("de-instantiation", -1, expected);
        instance = nullptr;
        plugin.callUInt(FF_DEINITIALISE);
    };
    auto failRun = [&](const std::string& message) {
        deinstantiate();
        return fail(message);
    };

    const long knownCount = source.frameCount();
    const long total = o.frames > 0 ? o.frames : knownCount;
    Progress progress(!o.quiet && (o.progress || isatty(STDERR_FILENO)), total);
    const auto start = std::chrono::steady_clock::now();
    size_t nextTimed = 0;
    long sourceIndex = 0;
    long frame = 0;
    imageio::Image result, written;
    for (; total < 0 || frame < total; ++frame) {
        const double clipTime = frame / o.fps;
        if (o.pace)
            std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                      std::chrono::duration<double>(clipTime)));
        if (frame > 0) {
            FrameSource::Read r = readInput(sourceIndex, error);
            if (r == FrameSource::Read::End) {
                if (o.frames < 0)
                    break;
                sourceIndex = 0;  // loop a short input
                r = readInput(sourceIndex, error);
            }
            if (r != FrameSource::Read::Frame)
                return failRun(r == FrameSource::Read::End ? o.input + " holds no frames" : error);
        }
        ++sourceIndex;
        if (source.kind() == FrameSource::Kind::Still)
            sourceIndex = 0;

        for (; nextTimed < timed.size() && timed[nextTimed].seconds <= clipTime + 1e-9; ++nextTimed)
            if (!applyAssignments(plugin, instance, timed[nextTimed].assignments, timed[nextTimed].setting, error))
                return failRun(error);

        if (!fixedSize && (picture.width != width || picture.height != height)) {
            width = picture.width;
            height = picture.height;
            if (!ensureOutput(output, width, height))
                return failRun("cannot resize the host's framebuffer");
            expected.framebuffer = output.framebuffer;
            expected.viewport[2] = width;
            expected.viewport[3] = height;
            resetGlState(expected);
            viewport.width = static_cast<uint32_t>(width);
            viewport.height = static_cast<uint32_t>(height);
            plugin.callPtr(FF_RESIZE, &viewport, instance);
        }
        if (!ensureInput(input, picture.width, picture.height, o.padTexture))
            return failRun("cannot create the input texture");
        uploadInput(input, picture);

        double hostTime = clipTime;
        plugin.callPtr(FF_SET_TIME, &hostTime, instance);
        resetGlState(expected);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        FFGLTextureStruct texture{static_cast<uint32_t>(input.width), static_cast<uint32_t>(input.height),
                                  static_cast<uint32_t>(input.hardwareWidth),
                                  static_cast<uint32_t>(input.hardwareHeight), input.texture};
        FFGLTextureStruct* textures[] = {&texture};
        ProcessOpenGLStruct record{1, textures, output.framebuffer};
        const FFResult processed = plugin.callPtr(FF_PROCESS_OPENGL, &record, instance).UIntValue;
        expected.checkTarget = true;
        report.check("frame", frame, expected);
        if (processed != FF_SUCCESS)
            return failRun("frame " + std::to_string(frame + 1) + ": the plugin answered FAIL");
        resetGlState(expected);

        if (!sinks.empty()) {
            readOutput(output, result);
            const imageio::Image* under = backdrop == Backdrop::Input ? &picture : nullptr;
            bool haveStraight = false, haveOpaque = false;
            imageio::Image straight;
            for (FrameSink& sink : sinks) {
                if (sink.keepsAlpha() && !haveStraight) {
                    straight = result;
                    unpremultiply(straight);
                    haveStraight = true;
                } else if (!sink.keepsAlpha() && !haveOpaque) {
                    written = result;
                    layOver(written, under);
                    haveOpaque = true;
                }
                if (!sink.write(frame, sink.keepsAlpha() ? straight : written, error))
                    return failRun(error);
            }
        }
        progress.update(frame + 1);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    progress.finish(frame);
    deinstantiate();
    for (FrameSink& sink : sinks)
        if (!sink.close(error))
            return fail(error);
    releaseInput(input);
    releaseOutput(output);
    headless::destroyContext(context);

    if (!o.quiet)
        std::fprintf(stderr, "ffgl_host: %ld frames at %dx%d in %.2f s (%.1f frames/s)\n", frame, width, height,
                     seconds, framesPerSecond(frame, seconds));
    if (report.enabled && report.leakyCalls > 0) {
        std::fprintf(stderr, "ffgl_host: GL state leaked after %ld of %ld plugin calls\n", report.leakyCalls,
                     report.calls);
        if (o.strict)
            return kStateLeaked;
    }
    return 0;
}
