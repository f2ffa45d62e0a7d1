// A host that does everything a careless or hostile FFGL host may do: two threads, each with its own
// context and instances, making random calls with random values (absurd viewports, texture records
// that lie, NaN parameters) and checking after every call that no GL error is left, that the plugin
// handed the context back as it found it (or, after a drawn frame, on the host's framebuffer and
// viewport), and, once a thread's instances are gone, that no GL object of theirs is left.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/gl_test.h"
#include "tests/support/plugin_library.h"
#include "tools/common/headless_gl.h"
#include "tools/ffgl_host/gl_state.h"

namespace {

constexpr int kThreads = 2;
constexpr int kCallsPerThread = 1500;
constexpr int kHostWidth = 64, kHostHeight = 48;
// Object names the leak scan looks at: far more than one instance makes.
constexpr GLuint kScannedNames = 4096;

// One thread's tally. Each thread writes to its own element without a lock, and the main thread
// reads them after the join. `calls` counts checks rather than single plugin calls, since one step
// may make several before it checks.
struct Counts {
    long calls = 0;
    long frames = 0;        // frames the plugin drew (answered success)
    long refusedFrames = 0; // frames it refused
    long instances = 0;
    std::vector<std::string> faults;  // the first few, with the call that caused them
};

// The first value that no longer fits GL's signed integers.
const uint32_t kBig = 1u << 31;
const FFGLViewportStruct kViewports[] = {
    {0, 0, kHostWidth, kHostHeight}, {0, 0, kHostWidth, kHostHeight}, {0, 0, kHostWidth, kHostHeight},
    {8, 4, 40, 30},                  {0, 0, 0, 0},                    {0, 0, 1, 1},
    {0, 0, 0, kHostHeight},          {0, 0, 16384, 16384},            {0, 0, 16385, 48},
    {0, 0, 64, 20000},               {0, 0, kBig, kBig},              {0, 0, UINT32_MAX, UINT32_MAX},
    {0, 0, kBig - 1, 48},            {kBig, 0, 64, 48},               {0, UINT32_MAX, 64, 48},
    {100000, 100000, 64, 48},        {0, 0, 1, 16384},                {0, 0, 16384, 1},
};

// One value in four is a special one; the rest spread from -2 to 130, on both sides of ordinary
// ranges. The generator is seeded, so a thread's draws repeat from run to run.
float hostileFloat(std::mt19937& random) {
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max(),      std::numeric_limits<float>::denorm_min(),
                              -1.0f, 0.0f, 1.0f, 1e9f, -1e9f, 0.5f};
    std::uniform_int_distribution<int> pick(0, 3);
    if (pick(random) == 0)
        return specials[std::uniform_int_distribution<size_t>(0, std::size(specials) - 1)(random)];
    return std::uniform_real_distribution<float>(-2.0f, 130.0f)(random);
}

// The viewport GL holds after the host itself sets `v`; false when `v` cannot be set at all.
bool viewportAsSet(const FFGLViewportStruct& v, GLint out[4]) {
    // Above INT_MAX the casts below would turn negative.
    if (v.x > INT_MAX || v.y > INT_MAX || v.width > INT_MAX || v.height > INT_MAX)
        return false;
    GLint saved[4];
    // The host's viewport is put back at the end because the caller has yet to compare the context
    // with what it expects.
    glGetIntegerv(GL_VIEWPORT, saved);
    glViewport(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width),
               static_cast<GLsizei>(v.height));
    // Reading the value back picks up the driver's own limit: glViewport silently clamps width and
    // height to GL_MAX_VIEWPORT_DIMS.
    glGetIntegerv(GL_VIEWPORT, out);
    glViewport(saved[0], saved[1], saved[2], saved[3]);
    return glGetError() == GL_NO_ERROR;
}

struct ObjectNames {
    std::vector<GLuint> textures, buffers, framebuffers, vertexArrays, programs, shaders, renderbuffers;
};

// GL has no call that lists its objects, so every name up to the limit is asked about. Names come
// out in rising order, which lets two scans be compared vector by vector. A name that was
// generated but not yet bound does not count as a texture, buffer or framebuffer here.
ObjectNames liveObjects() {
    ObjectNames n;
    for (GLuint name = 1; name <= kScannedNames; ++name) {
        if (glIsTexture(name))
            n.textures.push_back(name);
        if (glIsBuffer(name))
            n.buffers.push_back(name);
        if (glIsFramebuffer(name))
            n.framebuffers.push_back(name);
        if (glIsVertexArray(name))
            n.vertexArrays.push_back(name);
        if (glIsProgram(name))
            n.programs.push_back(name);
        if (glIsShader(name))
            n.shaders.push_back(name);
        if (glIsRenderbuffer(name))
            n.renderbuffers.push_back(name);
    }
    return n;
}

std::string describe(const FFGLViewportStruct& v) {
    return std::to_string(v.x) + "," + std::to_string(v.y) + " " + std::to_string(v.width) + "x" +
           std::to_string(v.height);
}

// Lets the threads make their first instances at the same moment, as hosts that open two
// effect slots at once do.
class StartingLine {
public:
    explicit StartingLine(int threads) : waiting(threads) {}
    // Every thread must arrive exactly once, even one that failed, or the others wait forever. The
    // last arrival brings the count to 0, wakes the rest and passes its own wait at once. The
    // condition also covers spurious wakeups. The count does not rise again, so the line serves
    // for one start.
    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex);
        if (--waiting == 0)
            everyone.notify_all();
        everyone.wait(lock, [this] { return waiting == 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable everyone;
    int waiting;
};

// One thread's host. It owns its context, textures, random generator and at most one plugin
// instance at a time, and shares only the loaded plugin and the starting line with the other
// thread. run() goes through the whole life in order; in between, `viewport`, `instance` and
// `lastCall` remember what the plugin was last told, so that each check knows what to expect and
// how to name the call.
class HostileHost {
public:
    HostileHost(const PluginLibrary& plugin, unsigned seed, StartingLine& start, Counts& counts)
        : plugin(plugin), random(seed), start(start), counts(counts) {}

    void run() {
        censorId = parameterId("Censor");
        censorTypeId = parameterId("Censor Type");
        headless::Context context;
        std::string error;
        if (!headless::createContext(context, error)) {
            fault("no context: " + error);
            // Arrives even without a context, so that the other thread is not left waiting.
            start.arriveAndWait();
            return;
        }
        createHostObjects();
        // Taken once the host's own objects exist and before the first instance, so any difference
        // later comes from the plugin. For the same reason the host's objects are deleted only
        // after the second scan.
        const ObjectNames before = liveObjects();
        start.arriveAndWait();
        newInstance();
        // Stops early at the fifth recorded fault, as fault() keeps no more than five.
        for (int i = 0; i < kCallsPerThread && counts.faults.size() < 5; ++i)
            oneCall();
        endInstance();
        glFinish();
        const ObjectNames after = liveObjects();
        if (after.textures != before.textures || after.buffers != before.buffers ||
            after.framebuffers != before.framebuffers || after.vertexArrays != before.vertexArrays ||
            after.programs != before.programs || after.shaders != before.shaders ||
            after.renderbuffers != before.renderbuffers)
            fault("GL objects left after every instance was de-instantiated");
        deleteHostObjects();
        headless::destroyContext(context);
    }

private:
    // Asks the plugin itself, without an instance. When no name matches, the result is the
    // parameter count, one past the last id.
    uint32_t parameterId(const char* name) const {
        const uint32_t count = plugin.callUInt(FF_GET_NUM_PARAMETERS);
        for (uint32_t id = 0; id < count; ++id) {
            const auto* n = static_cast<const char*>(plugin.call(FF_GET_PARAMETER_NAME, ffFromUInt(id)).PointerValue);
            if (n && std::strcmp(n, name) == 0)
                return id;
        }
        return count;
    }

    // Puts the running number and the last call in front, so that a report can be traced to its
    // step in the repeatable sequence.
    void fault(const std::string& what) {
        if (counts.faults.size() < 5)
            counts.faults.push_back("call " + std::to_string(counts.calls) + " (" + lastCall + "): " + what);
    }

    void createHostObjects() {
        std::vector<unsigned char> picture(static_cast<size_t>(kHostWidth) * kHostHeight * 4);
        // Two people in the alpha matte, so that the effect has targets to box, censor and link.
        for (int y = 0; y < kHostHeight; ++y)
            for (int x = 0; x < kHostWidth; ++x) {
                unsigned char* p = &picture[(static_cast<size_t>(y) * kHostWidth + x) * 4];
                // The two people are columns 6 to 21 and 38 to 55, in rows 0 to 39, with 16 empty
                // columns between them. The colour factors keep within a byte: at most 63 * 4 =
                // 252 and 47 * 5 = 235.
                const bool person = y < 40 && ((x >= 6 && x < 22) || (x >= 38 && x < 56));
                p[0] = static_cast<unsigned char>(x * 4);
                p[1] = static_cast<unsigned char>(y * 5);
                p[2] = 90;
                p[3] = person ? 255 : 0;
            }
        input = testgl::makeTexture(kHostWidth, kHostHeight, picture);
        output = testgl::makeTexture(kHostWidth, kHostHeight, {});
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output, 0);
        // From here on `host` describes the state each call must hand back, and the reset brings
        // the context to it before the plugin is first called.
        host.framebuffer = framebuffer;
        host.viewport[2] = kHostWidth;
        host.viewport[3] = kHostHeight;
        host.checkTarget = true;
        resetGlState(host);
    }

    void deleteHostObjects() {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &input);
        glDeleteTextures(1, &output);
    }

    // Half the picks are the whole picture, and 3 of the table's 18 entries are the same, so about
    // 58 percent (1/2 + 1/12) are ordinary. Without that weight few frames would be drawn.
    const FFGLViewportStruct& anyViewport() {
        static const FFGLViewportStruct whole{0, 0, kHostWidth, kHostHeight};
        if (std::uniform_int_distribution<int>(0, 1)(random) == 0)
            return whole;
        return kViewports[std::uniform_int_distribution<size_t>(0, std::size(kViewports) - 1)(random)];
    }

    // After every call: no GL error, and the state the host handed over, except that a drawn frame
    // leaves the host's framebuffer bound with the plugin's viewport as the host would set it.
    void checkHandedBack(bool drewFrame) {
        ++counts.calls;
        // glGetError hands out one flag at a time, so the loop empties them all; one left behind
        // would be blamed on the next call.
        while (const GLenum error = glGetError())
            fault("GL error " + std::to_string(error) + " left pending");
        // A copy, since only this check may expect a different viewport.
        ExpectedGlState expected = host;
        if (drewFrame) {
            GLint v[4];
            // Success for a viewport GL cannot hold is a fault in itself; the expected viewport
            // then stays the host's.
            if (!viewportAsSet(viewport, v))
                fault("a frame was drawn for the viewport " + describe(viewport) + ", which GL cannot take");
            else
                std::memcpy(expected.viewport, v, sizeof v);
        }
        for (const std::string& leak : findStateLeaks(expected))
            fault(leak);
        // Starting afresh keeps one leak from being reported again after each later call.
        resetGlState(host);
    }

    void newInstance() {
        viewport = anyViewport();
        lastCall = "instantiate " + describe(viewport);
        void* p = plugin.callPtr(FF_INSTANTIATE_GL, &viewport).PointerValue;
        // A refusal comes back as the value FF_FAIL in the pointer, not as null. Turned into null
        // here, it makes the next step try another instance.
        instance = p == reinterpret_cast<void*>(uintptr_t{FF_FAIL}) ? nullptr : p;
        if (instance)
            ++counts.instances;
        checkHandedBack(false);
        // Censoring on, with a blur: its chain makes targets of the composition's size.
        for (const auto& [parameter, value] : {std::pair{censorId, 1.0f}, std::pair{censorTypeId, 0.0f}}) {
            // These calls have no check of their own, so an error they leave shows up at the next
            // one. They are sent with a null instance when instantiation was refused.
            SetParameterStruct set{parameter, ffFromFloat(value)};
            plugin.callPtr(FF_SET_PARAMETER, &set, instance);
        }
    }

    // Does nothing without an instance; run() relies on that, since the last random step may
    // already have ended it. The pointer is cleared even when the plugin reports failure, so the
    // old handle is not used again.
    void endInstance() {
        if (!instance)
            return;
        lastCall = "de-instantiate";
        if (plugin.callUInt(FF_DEINSTANTIATE_GL, 0, instance) != FF_SUCCESS)
            fault("de-instantiation failed");
        instance = nullptr;
        checkHandedBack(false);
    }

    void processFrame() {
        // Starts as a true record, which the switch below then falsifies in 7 cases of 16. The
        // second switch damages the input list in 3 of 16, so about 46 percent of the frames (9/16
        // * 13/16) carry an honest record.
        FFGLTextureStruct texture{kHostWidth, kHostHeight, kHostWidth, kHostHeight, input};
        std::uniform_int_distribution<int> pick(0, 15);
        switch (pick(random)) {
        case 0: texture.Handle = 0; break;
        case 1: texture.Handle = input + 1000; break;  // no texture of that name
        case 2: texture.Width = texture.Height = 0; break;
        case 3: texture.HardwareWidth = texture.HardwareHeight = 0; break;
        case 4: texture.Width = UINT32_MAX; break;
        case 5: texture.HardwareHeight = 1; break;
        case 6: texture.HardwareWidth = texture.HardwareHeight = kBig; break;
        default: break;
        }
        // Two entries, so that the case claiming two inputs still points at real records and only
        // the count is unusual.
        FFGLTextureStruct* textures[] = {&texture, &texture};
        ProcessOpenGLStruct record{1, textures, framebuffer};
        switch (pick(random)) {
        case 0: record.numInputTextures = 0; break;
        case 1: record.inputTextures = nullptr; break;
        case 2: record.numInputTextures = 2; break;
        default: break;
        }
        lastCall = "frame at " + describe(viewport) + " texture " + std::to_string(texture.Width) + "x" +
                   std::to_string(texture.Height) + " of " + std::to_string(texture.HardwareWidth) + "x" +
                   std::to_string(texture.HardwareHeight) + " name " + std::to_string(texture.Handle);
        // The plugin's answer decides what is checked: after success the composition's viewport is
        // expected, after a refusal the host's own state, untouched.
        const bool drawn = plugin.callPtr(FF_PROCESS_OPENGL, &record, instance).UIntValue == FF_SUCCESS;
        drawn ? ++counts.frames : ++counts.refusedFrames;
        checkHandedBack(drawn);
    }

    void setParameter() {
        SetParameterStruct set{};
        // Ids are drawn without asking how many there are. The answer is not looked at, since the
        // plugin may accept or refuse; what counts is the GL state afterwards.
        set.ParameterNumber = std::uniform_int_distribution<uint32_t>(0, 50)(random);
        const float value = hostileFloat(random);
        set.NewParameterValue = ffFromFloat(value);
        lastCall = "set parameter " + std::to_string(set.ParameterNumber) + " to " + std::to_string(value);
        plugin.callPtr(FF_SET_PARAMETER, &set, instance);
        checkHandedBack(false);
    }

    void askAboutParameter() {
        const uint32_t id = std::uniform_int_distribution<uint32_t>(0, 50)(random);
        lastCall = "questions about parameter " + std::to_string(id);
        plugin.callUInt(FF_GET_PARAMETER, id, instance);
        const FFMixed display = plugin.call(FF_GET_PARAMETER_DISPLAY, ffFromUInt(id), instance);
        const auto* text = static_cast<const char*>(display.PointerValue);
        // The failure value must be ruled out before the pointer is read as text. strnlen stops at
        // 64 characters, so a text without an end is not followed further.
        if (text && display.PointerValue != reinterpret_cast<void*>(uintptr_t{FF_FAIL}) && strnlen(text, 64) > 15)
            fault("a display text longer than 15 characters");
        char label[8];
        // The size told to the plugin runs from 0 to 8 and does not exceed the buffer, so a plugin
        // that respects it stays inside; at 0 it has no room even for the closing zero.
        GetParameterGroupStruct request{id, {label, std::uniform_int_distribution<uint32_t>(0, 8)(random)}};
        plugin.callPtr(FF_GET_PARAMETER_DISPLAY_NAME, &request, instance);
        plugin.callPtr(FF_GET_PARAMETER_GROUP, &request);
        plugin.callUInt(FF_GET_PARAMETER_TYPE, id);
        plugin.call(FF_GET_PARAMETER_NAME, ffFromUInt(id));
        GetParameterElementNameStruct element{id, std::uniform_int_distribution<uint32_t>(0, 30)(random)};
        plugin.callPtr(FF_GET_PARAMETER_ELEMENT_NAME, &element, instance);
        plugin.callPtr(FF_GET_PARAMETER_ELEMENT_VALUE, &element);
        checkHandedBack(false);
    }

    // One step from the calls that neither draw nor set a parameter. The cases that make several
    // calls share one check at the end, which is why `lastCall` names them together.
    void otherCall() {
        std::uniform_int_distribution<int> pick(0, 7);
        switch (pick(random)) {
        case 0: {
            const double times[] = {0.0, 1.5, -3.0, 1e300, std::nan(""), std::numeric_limits<double>::infinity()};
            double t = times[std::uniform_int_distribution<size_t>(0, std::size(times) - 1)(random)];
            lastCall = "set time " + std::to_string(t);
            plugin.callPtr(FF_SET_TIME, &t, instance);
            break;
        }
        case 1: {
            // Braces evaluate from left to right, so the two draws keep their order and the
            // sequence stays repeatable.
            const SetBeatinfoStruct beat{hostileFloat(random), hostileFloat(random)};
            lastCall = "beat info";
            plugin.callPtr(FF_SET_BEAT_INFO, &beat, instance);
            break;
        }
        case 2: {
            const SetHostinfoStruct info{"hostile", nullptr};
            lastCall = "host info";
            plugin.callPtr(FF_SET_HOSTINFO, &info, instance);
            break;
        }
        case 3:
            lastCall = "sample rate";
            plugin.callUInt(FF_SET_SAMPLERATE, std::uniform_int_distribution<uint32_t>()(random), instance);
            break;
        case 4:
            lastCall = "input status, connect, disconnect";
            plugin.callUInt(FF_GET_INPUT_STATUS, std::uniform_int_distribution<uint32_t>()(random), instance);
            plugin.callUInt(FF_CONNECT, 0, instance);
            plugin.callUInt(FF_DISCONNECT, 0, instance);
            break;
        case 5: {
            // Claims seven events but gives no array, so the count and the pointer disagree.
            GetParameterEventsStruct events{7, nullptr};
            lastCall = "parameter events, capabilities";
            plugin.callPtr(FF_GET_PARAMETER_EVENTS, &events, instance);
            plugin.callUInt(FF_ENABLE_PLUGIN_CAP, std::uniform_int_distribution<uint32_t>(0, 20)(random), instance);
            plugin.callUInt(FF_GET_PLUGIN_CAPS, std::uniform_int_distribution<uint32_t>(0, 20)(random));
            break;
        }
        case 6:
            lastCall = "resize to null";
            // The answer is ignored and `viewport` kept, so later frames are still checked against
            // the last size the plugin accepted.
            plugin.callPtr(FF_RESIZE, nullptr, instance);
            break;
        default:
            lastCall = "global questions";
            plugin.call(FF_GET_INFO, ffFromUInt(0));
            plugin.call(FF_GET_EXTENDED_INFO, ffFromUInt(0));
            plugin.callUInt(FF_GET_NUM_PARAMETERS);
            break;
        }
        checkHandedBack(false);
    }

    // Out of 100 steps about 45 are frames, 10 resizes, 20 parameter changes, 10 questions, 13
    // other calls and 2 end the instance. An instance thus lasts some 50 steps, and 1500 steps see
    // about 30 of them, each made by the step after the last one ended.
    void oneCall() {
        if (!instance) {
            newInstance();
            return;
        }
        const int what = std::uniform_int_distribution<int>(0, 99)(random);
        if (what < 45) {
            processFrame();
        } else if (what < 55) {
            FFGLViewportStruct next = anyViewport();
            lastCall = "resize to " + describe(next);
            // Only an accepted size is remembered, because checkHandedBack compares the viewport
            // of a drawn frame with it.
            if (plugin.callPtr(FF_RESIZE, &next, instance).UIntValue == FF_SUCCESS)
                viewport = next;
            checkHandedBack(false);
        } else if (what < 75) {
            setParameter();
        } else if (what < 85) {
            askAboutParameter();
        } else if (what < 98) {
            otherCall();
        } else {
            endInstance();
        }
    }

    const PluginLibrary& plugin;
    std::mt19937 random;
    StartingLine& start;
    Counts& counts;
    GLuint input = 0, output = 0, framebuffer = 0;
    ExpectedGlState host;
    FFInstanceID instance = nullptr;
    uint32_t censorId = 0, censorTypeId = 0;
    FFGLViewportStruct viewport{};
    std::string lastCall = "start";
};

}  // namespace

class HostileHostTest : public GLTest {};

TEST_F(HostileHostTest, TwoThreadsOfRandomCallsLeaveNoErrorStateOrObjectBehind) {
    PluginLibrary plugin;
    ASSERT_TRUE(plugin.loaded());
    // Initialised once before the threads start and de-initialised after they have joined, so
    // neither call overlaps with an instance at work.
    ASSERT_EQ(plugin.callUInt(FF_INITIALISE_V2), FF_SUCCESS);
    // The threads draw on contexts of their own; this thread's stays idle meanwhile.
    headless::releaseCurrent();

    // Sized before the threads start and not resized after, so the reference each thread holds to
    // its element stays valid.
    std::vector<Counts> counts(kThreads);
    std::vector<std::thread> threads;
    StartingLine start(kThreads);
    // The seeds are 1234 and 1311: different between the threads, the same in every run. `t` is
    // captured by value because the loop changes it while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&plugin, &counts, &start, t] { HostileHost(plugin, 1234u + 77u * t, start, counts[t]).run(); });
    for (std::thread& thread : threads)
        thread.join();
    // This thread gave up its context before the threads started; it needs one again for what
    // follows.
    testgl::ensureContext();

    Counts total;
    for (int t = 0; t < kThreads; ++t) {
        // The threads only collect their faults; they become test failures here, with the thread's
        // number.
        for (const std::string& f : counts[t].faults)
            ADD_FAILURE() << "thread " << t << ", " << f;
        total.calls += counts[t].calls;
        total.frames += counts[t].frames;
        total.refusedFrames += counts[t].refusedFrames;
        total.instances += counts[t].instances;
    }
    std::printf("hostile host: %d threads, %ld calls, %ld frames drawn, %ld refused, %ld instances\n", kThreads,
                total.calls, total.frames, total.refusedFrames, total.instances);
    RecordProperty("calls", static_cast<int>(total.calls));
    RecordProperty("frames", static_cast<int>(total.frames));
    // More than 300 of the 3000 steps must have drawn. Otherwise a plugin that refused every frame
    // would pass, with nothing left behind because nothing was done.
    EXPECT_GT(total.frames, kThreads * kCallsPerThread / 10);
    EXPECT_EQ(plugin.callUInt(FF_DEINITIALISE), FF_SUCCESS);
}
