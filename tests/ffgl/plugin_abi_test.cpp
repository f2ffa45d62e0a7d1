// The plugin as a host sees it: identity, capabilities, instance calls and robustness of plugMain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <string>

#include "render/render_target.h"
#include "tests/support/gl_test.h"
#include "tests/support/plugin_library.h"
#include "tools/common/headless_gl.h"

namespace {

// Counts the entries of /proc/self/task, which holds one directory per live thread of this
// process, the calling thread included. If the folder cannot be opened the result is 0, so the
// tests compare two counts taken close together rather than expecting an absolute number.
int threadCount() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        // "." and ".." are listed along with the thread ids, so names that begin with a dot are
        // left out of the count.
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++n;
        closedir(dir);
    }
    return n;
}

// Loads the plugin library and initialises it around each test. A fatal failure in SetUp makes the
// framework skip the test body but still run TearDown, and TearDown runs before the fixture's
// members are destroyed, so the library is de-initialised while it is still loaded.
class PluginAbiTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(plugin.loaded());
        ASSERT_EQ(plugin.callUInt(FF_INITIALISE_V2), FF_SUCCESS);
    }
    // The result is not checked, because a test may already have de-initialised the library;
    // LibraryInitialiseAndDeinitialiseWithOnlyThePrototype shows that a repeated call succeeds.
    void TearDown() override { plugin.callUInt(FF_DEINITIALISE); }

    // The id goes in through the integer side of the FFMixed union and the value comes back
    // through its float side. No status comes with it: an id out of range simply reads as 0.0, so
    // failures have to be checked through set.
    float get(FFInstanceID instance, uint32_t id) { return ffToFloat(plugin.call(FF_GET_PARAMETER, ffFromUInt(id), instance)); }
    // Returns the plugin's status, not the stored value. A value that gets clamped or ignored
    // still answers FF_SUCCESS, so a test must call get afterwards to learn what was kept. The
    // request lives on the stack and lasts just for the call.
    uint32_t set(FFInstanceID instance, uint32_t id, float value) {
        SetParameterStruct request{id, ffFromFloat(value)};
        return plugin.callPtr(FF_SET_PARAMETER, &request, instance).UIntValue;
    }

    PluginLibrary plugin;
};

}  // namespace

TEST_F(PluginAbiTest, InformationRecords) {
    const auto* info = static_cast<const PluginInfoStruct*>(plugin.call(FF_GET_INFO).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    // The identifier is exactly four characters and is read with an explicit length, so the check
    // needs no terminator after it.
    EXPECT_EQ(std::string(info->PluginUniqueID, 4), "SNTX");
    // strnlen stops at the 16 bytes of the field, since a name that filled it would leave no room
    // for a terminator. The 13 characters of this name end earlier.
    EXPECT_EQ(std::string(info->PluginName, strnlen(info->PluginName, 16)), "Sentinex Lens");
    EXPECT_EQ(info->PluginType, FF_EFFECT);

    const auto* extended = static_cast<const PluginExtendedInfoStruct*>(plugin.call(FF_GET_EXTENDED_INFO).PointerValue);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->PluginMajorVersion, 1u);
    EXPECT_EQ(extended->PluginMinorVersion, 0u);
    EXPECT_STREQ(extended->Description,
                 "Mireline Sentinex v2: CCTV face/body tracking boxes in any shape, latency prediction, censor blur, "
                 "data lines");
    EXPECT_STREQ(extended->About, "Mireline by Tarnwick");
    EXPECT_EQ(extended->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(extended->FreeFrameExtendedDataBlock, nullptr);
}

TEST_F(PluginAbiTest, Capabilities) {
    struct Case {
        uint32_t capability, answer;
    };
    // Minimum and maximum input frames both answer 1, so the plugin takes exactly one input. The
    // capabilities given as bare numbers answer 0, meaning "not supported", rather than FF_FAIL.
    for (Case c : {Case{FF_CAP_SET_TIME, 1}, Case{FF_CAP_MINIMUM_INPUT_FRAMES, 1}, Case{FF_CAP_MAXIMUM_INPUT_FRAMES, 1},
                   Case{FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, 0}, Case{0, 0}, Case{7, 0}, Case{12345, 0}})
        EXPECT_EQ(plugin.callUInt(FF_GET_PLUGIN_CAPS, c.capability), c.answer) << c.capability;
}

TEST_F(PluginAbiTest, ResultsAreFullyZeroedAboveTheUInt) {
    // The count fills just 32 bits of the 64-bit result. Comparing the whole pointer with 44 fails
    // if the upper half still holds leftover bytes, which a host reading the wide member would
    // see.
    FFMixed count = plugin.call(FF_GET_NUM_PARAMETERS);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(count.PointerValue), 44u);
    FFMixed def = plugin.call(FF_GET_PARAMETER_DEFAULT, ffFromUInt(2));
    // The low half holds the bits of the float default, so the shift drops it and checks the upper
    // 32 bits alone.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(def.PointerValue) >> 32, 0u);
}

// Each code is called twice, once with the helper's default input and once with an explicit null
// pointer, so the answer must not depend on the input's form.
TEST_F(PluginAbiTest, RetiredAndUnknownCodesFailWithoutCrashing) {
    for (uint32_t code : {1u, 3u, 11u, 12u, 14u, 24u, 30u, 52u, 99u, 1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(plugin.callUInt(code), FF_FAIL) << code;
        EXPECT_EQ(plugin.call(code, ffFromPointer(nullptr), nullptr).UIntValue, FF_FAIL) << code;
    }
}

TEST_F(PluginAbiTest, EveryCodeSurvivesNullInstanceAndNullInput) {
    // Instance codes without an instance fail; global codes given a null record fail or answer safely.
    for (uint32_t code = 0; code <= 60; ++code) {
        // These two codes change the state of the whole library and would disturb the calls that
        // follow in the sweep.
        if (code == FF_DEINITIALISE || code == FF_INITIALISE_V2)
            continue;
        // The sweep only has to return from each call. Answers differ from code to code, so the
        // ones that matter are checked by the lists below.
        FFMixed r = plugin.call(code, ffFromPointer(nullptr), nullptr);
        (void)r;
    }
    for (uint32_t code : {7u, 8u, 9u, 16u, 17u, 19u, 20u, 21u, 22u, 23u, 37u, 38u, 39u, 40u, 46u, 49u, 51u})
        EXPECT_EQ(plugin.call(code, ffFromUInt(0), nullptr).UIntValue, FF_FAIL) << code;
    for (uint32_t code : {41u, 50u})
        EXPECT_EQ(plugin.call(code, ffFromPointer(nullptr), nullptr).UIntValue, FF_FAIL) << code;
    EXPECT_EQ(plugin.call(FF_GET_PARAMETER_ELEMENT_NAME, ffFromPointer(nullptr)).PointerValue, nullptr);
    EXPECT_EQ(plugin.call(FF_GET_PARAMETER_ELEMENT_VALUE, ffFromPointer(nullptr)).UIntValue, FF_FAIL);
    // A failed instantiation answers FF_FAIL widened to a pointer, not a null pointer, so a host
    // that tests for null alone would take it for an instance.
    EXPECT_EQ(plugin.call(FF_INSTANTIATE_GL, ffFromPointer(nullptr)).PointerValue,
              reinterpret_cast<void*>(uintptr_t{FF_FAIL}));

    FFInstanceID instance = plugin.instantiate(32, 32);
    ASSERT_NE(instance, nullptr);
    // With a valid instance, the null record is now the only reason for these codes to fail.
    for (uint32_t code : {8u, 17u, 20u, 23u, 38u, 39u, 46u, 51u})
        EXPECT_EQ(plugin.call(code, ffFromPointer(nullptr), instance).UIntValue, FF_FAIL) << code;
    for (uint32_t code = 0; code <= 60; ++code) {
        // De-instantiating inside the sweep would leave the later codes working on a dead
        // instance, and instantiating belongs to no existing instance. The other two act on the
        // whole library.
        if (code == FF_DEINSTANTIATE_GL || code == FF_DEINITIALISE || code == FF_INITIALISE_V2 ||
            code == FF_INSTANTIATE_GL)
            continue;
        plugin.call(code, ffFromPointer(nullptr), instance);
    }
    // Success here also shows that the instance came through the sweep intact.
    EXPECT_EQ(plugin.callUInt(FF_DEINSTANTIATE_GL, 0, instance), FF_SUCCESS);
}

TEST_F(PluginAbiTest, MiscellaneousGlobalAnswers) {
    // The size starts at 7x7 so that the zeros below prove the plugin cleared the record even
    // though the call itself fails.
    GetThumbnailStruct thumb{7, 7, nullptr};
    EXPECT_EQ(plugin.callPtr(FF_GET_THUMBNAIL, &thumb).UIntValue, FF_FAIL);
    EXPECT_EQ(thumb.width, 0u);
    EXPECT_EQ(thumb.height, 0u);
    EXPECT_EQ(plugin.callUInt(FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, 0), 0u);
    EXPECT_EQ(plugin.callUInt(FF_GET_NUM_ELEMENT_SEPARATORS, 0), 0u);
    GetSeparatorElementIndexStruct separator{0, 0};
    // All bits set is the answer for an element index that does not exist, as 0 would be a valid
    // index.
    EXPECT_EQ(plugin.callPtr(FF_GET_SEPARATOR_ELEMENT_INDEX, &separator).UIntValue, 0xFFFFFFFFu);
    EXPECT_EQ(plugin.call(FF_GET_PLUGIN_SHORT_NAME).PointerValue, nullptr);
}

TEST_F(PluginAbiTest, InstanceParametersFollowTheReadingRules) {
    FFInstanceID instance = plugin.instantiate(64, 64);
    ASSERT_NE(instance, nullptr);

    // Defaults pushed at instantiation.
    EXPECT_FLOAT_EQ(get(instance, 1), 1.0f);   // Detect Size "720"
    // An option reads back as the index of its entry, held in a float: 1.0 for Detect Size is the
    // second of 480, 720, 960 and 1280.
    EXPECT_FLOAT_EQ(get(instance, 20), 7.0f);  // Censor Type "Pixelate"
    EXPECT_FLOAT_EQ(get(instance, 24), 2.0f);  // Lines "Web"
    EXPECT_FLOAT_EQ(get(instance, 4), 32.0f);  // Max Targets
    EXPECT_FLOAT_EQ(get(instance, 14), 2.0f);  // Thickness

    struct Case {
        uint32_t id;
        float sent, stored;
    };
    const Case cases[] = {
        {0, 1.6f, 1.6f}, {0, 7.0f, 2.0f}, {0, -3.0f, 0.0f},  // option clamps, no rounding
        {7, 100.0f, 60.0f}, {7, 0.0f, 2.0f}, {7, 30.5f, 30.5f},  // "Detect Rate" 2..60
        {15, -40.0f, -40.0f}, {15, -41.0f, -40.0f},             // "Padding" down to -40
        {28, -4.0f, -4.0f}, {4, 100.0f, 48.0f},                 // "Stream Speed", "Max Targets"
        {9, 7.0f, 7.0f}, {32, 1.25f, 1.25f}, {34, 1.4f, 1.4f},  // booleans and colours unclamped
    };
    // FF_SUCCESS is expected even where the value is clamped. For option 0, sending 7.0 stores the
    // last index 2.0, -3.0 stores 0.0, and 1.6 stays 1.6 because nothing is rounded on the way in.
    for (const Case& c : cases) {
        EXPECT_EQ(set(instance, c.id, c.sent), FF_SUCCESS);
        EXPECT_FLOAT_EQ(get(instance, c.id), c.stored) << c.id << " <- " << c.sent;
    }

    set(instance, 2, 0.25f);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        // Values that are not finite are accepted but ignored, so the 0.25 set before must
        // survive. A plain clamp would turn infinity into an end of the range, and NaN compares
        // false with both ends.
        EXPECT_EQ(set(instance, 2, bad), FF_SUCCESS);
        EXPECT_FLOAT_EQ(get(instance, 2), 0.25f);
    }
    // Ids run from 0 to 43, which makes 44 the first one past the end.
    EXPECT_EQ(set(instance, 44, 0.5f), FF_FAIL);
    EXPECT_EQ(set(instance, 1000, 0.5f), FF_FAIL);
    EXPECT_EQ(get(instance, 44), 0.0f);

    set(instance, 2, 0.5f);
    EXPECT_STREQ(static_cast<const char*>(plugin.call(FF_GET_PARAMETER_DISPLAY, ffFromUInt(2), instance).PointerValue),
                 "0.500000");
    set(instance, 15, -40.0f);
    const char* display =
        static_cast<const char*>(plugin.call(FF_GET_PARAMETER_DISPLAY, ffFromUInt(15), instance).PointerValue);
    EXPECT_STREQ(display, "-40.000000");
    set(instance, 9, 1e30f);
    display = static_cast<const char*>(plugin.call(FF_GET_PARAMETER_DISPLAY, ffFromUInt(9), instance).PointerValue);
    // Parameter 9 is not clamped, so 1e30 is kept. Written out with six decimals it would take 31
    // digits before the point; the display text is cut to 15 characters.
    EXPECT_EQ(std::strlen(display), 15u);

    // Input 0 is the single input and counts as in use; index 1 is already out of range.
    EXPECT_EQ(plugin.callUInt(FF_GET_INPUT_STATUS, 0, instance), FF_INPUT_INUSE);
    EXPECT_EQ(plugin.callUInt(FF_GET_INPUT_STATUS, 1, instance), FF_FAIL);
    EXPECT_EQ(plugin.callUInt(FF_SET_PARAMETER_ELEMENT_VALUE, 0, instance), FF_FAIL);
    EXPECT_EQ(plugin.callUInt(FF_ENABLE_PLUGIN_CAP, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, instance), FF_FAIL);

    char name[32] = {};
    // The buffer starts zeroed and its size is given as one byte less than it has, so the last
    // byte stays zero and the name is terminated whatever the plugin writes.
    GetParameterGroupStruct request{3, {name, sizeof name - 1}};
    EXPECT_EQ(plugin.callPtr(FF_GET_PARAMETER_DISPLAY_NAME, &request, instance).UIntValue, FF_SUCCESS);
    EXPECT_STREQ(name, "Min Face Size");

    EXPECT_EQ(plugin.callUInt(FF_DEINSTANTIATE_GL, 0, instance), FF_SUCCESS);
}

TEST_F(PluginAbiTest, HostTimeBeatHostInfoAndSampleRateAreAcceptedAndChangeNothing) {
    FFInstanceID instance = plugin.instantiate(64, 64);
    ASSERT_NE(instance, nullptr);
    double time = 1234.5;
    EXPECT_EQ(plugin.callPtr(FF_SET_TIME, &time, instance).UIntValue, FF_SUCCESS);
    SetBeatinfoStruct beat{128.0f, 0.5f};
    EXPECT_EQ(plugin.callPtr(FF_SET_BEAT_INFO, &beat, instance).UIntValue, FF_SUCCESS);
    SetHostinfoStruct host{"test host", "1.0"};
    EXPECT_EQ(plugin.callPtr(FF_SET_HOSTINFO, &host, instance).UIntValue, FF_SUCCESS);
    EXPECT_EQ(plugin.callUInt(FF_SET_SAMPLERATE, 48000, instance), FF_SUCCESS);
    EXPECT_EQ(plugin.callUInt(FF_CONNECT, 0, instance), FF_SUCCESS);
    EXPECT_EQ(plugin.callUInt(FF_DISCONNECT, 0, instance), FF_SUCCESS);
    // The count starts at 99 with no list behind it, so the plugin has to write 0 itself and must
    // not touch the null pointer.
    GetParameterEventsStruct events{99, nullptr};
    EXPECT_EQ(plugin.callPtr(FF_GET_PARAMETER_EVENTS, &events, instance).UIntValue, FF_SUCCESS);
    EXPECT_EQ(events.numEvents, 0u);
    // Reads each of the 44 parameters and compares it with the default asked for without an
    // instance, which shows that none of the calls above altered a value.
    for (uint32_t id = 0; id < 44; ++id)
        EXPECT_EQ(get(instance, id), ffToFloat(plugin.call(FF_GET_PARAMETER_DEFAULT, ffFromUInt(id)))) << id;
    EXPECT_EQ(plugin.callUInt(FF_DEINSTANTIATE_GL, 0, instance), FF_SUCCESS);
}

TEST_F(PluginAbiTest, InstantiationFailsWithoutACurrentContext) {
    headless::releaseCurrent();
    FFGLViewportStruct viewport{0, 0, 64, 64};
    void* p = plugin.callPtr(FF_INSTANTIATE_GL, &viewport).PointerValue;
    EXPECT_EQ(p, reinterpret_cast<void*>(uintptr_t{FF_FAIL}));
    // The context is made current again so that TearDown and later tests do not run without one.
    ASSERT_TRUE(testgl::ensureContext());
}

TEST_F(PluginAbiTest, RepeatedLifecyclesLeaveNoThreadBehind) {
    // Taken after SetUp, so the worker of the prototype is part of the baseline and only threads
    // of the instances can change the result.
    const int threadsBefore = threadCount();
    std::vector<unsigned char> pixels(32 * 32 * 4, 128);
    GLuint input = testgl::makeTexture(32, 32, pixels);
    RenderTarget output;
    ASSERT_TRUE(output.ensure(32, 32, GL_RGBA8));
    FFGLTextureStruct texture{32, 32, 32, 32, input};
    FFGLTextureStruct* inputs[] = {&texture};
    // The frame points to the input array, which points to the texture record, so all three have
    // to outlive the loop.
    ProcessOpenGLStruct frame{1, inputs, output.framebuffer};
    // With 200 cycles, one thread left behind per instance would raise the final count by 200, far
    // beyond chance.
    for (int cycle = 0; cycle < 200; ++cycle) {
        FFInstanceID instance = plugin.instantiate(32, 32);
        ASSERT_NE(instance, nullptr) << cycle;
        // Bound anew in each cycle, so that drawing does not rely on whatever instantiation left
        // bound.
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        ASSERT_EQ(plugin.callPtr(FF_PROCESS_OPENGL, &frame, instance).UIntValue, FF_SUCCESS);
        ASSERT_EQ(plugin.callUInt(FF_DEINSTANTIATE_GL, 0, instance), FF_SUCCESS);
    }
    EXPECT_EQ(threadCount(), threadsBefore);
    output.release();
    glDeleteTextures(1, &input);
}

TEST_F(PluginAbiTest, LibraryInitialiseAndDeinitialiseWithOnlyThePrototype) {
    // SetUp has already initialised the library, so this count includes the prototype's worker.
    // With n threads here, the steps below expect n - 1, then n, then n again.
    const int threads = threadCount();
    EXPECT_EQ(plugin.callUInt(FF_DEINITIALISE), FF_SUCCESS);
    EXPECT_EQ(threadCount(), threads - 1);  // the prototype's worker is joined
    EXPECT_EQ(plugin.callUInt(FF_INITIALISE_V2), FF_SUCCESS);
    EXPECT_EQ(threadCount(), threads);
    EXPECT_EQ(plugin.callUInt(FF_INITIALISE_V2), FF_SUCCESS);  // idempotent
    EXPECT_EQ(threadCount(), threads);
    EXPECT_EQ(plugin.callUInt(FF_DEINITIALISE), FF_SUCCESS);
    // The second call finds nothing left to tear down and must still succeed.
    EXPECT_EQ(plugin.callUInt(FF_DEINITIALISE), FF_SUCCESS);
    // A host that skips initialisation still gets answers: the prototype is built on demand.
    EXPECT_EQ(plugin.callUInt(FF_GET_NUM_PARAMETERS), 44u);
}

// Holds no plugin member, unlike PluginAbiTest, so the test itself decides when the library is
// loaded and unloaded.
class PluginUnloadTest : public GLTest {};

// A host may unload the library with instances it never de-instantiated: their worker threads end
// with the library rather than wait on in code that is no longer mapped.
TEST_F(PluginUnloadTest, UnloadingWithLiveInstancesEndsTheirThreads) {
    {
        // One whole life first, so that whatever the driver starts once is running before counting.
        PluginLibrary plugin;
        ASSERT_TRUE(plugin.loaded());
        FFInstanceID instance = plugin.instantiate(32, 32);
        ASSERT_NE(instance, nullptr);
        plugin.callUInt(FF_DEINSTANTIATE_GL, 0, instance);
        plugin.callUInt(FF_DEINITIALISE);
    }
    // Counted with the library gone, so this baseline holds no worker at all.
    const int before = threadCount();
    {
        PluginLibrary plugin;
        ASSERT_TRUE(plugin.loaded());
        ASSERT_EQ(plugin.callUInt(FF_INITIALISE_V2), FF_SUCCESS);
        // The instance pointers are dropped on purpose: nothing can de-instantiate them later, and
        // only the unloading can end their threads.
        ASSERT_NE(plugin.instantiate(32, 32), nullptr);
        ASSERT_NE(plugin.instantiate(16, 16), nullptr);
        EXPECT_EQ(threadCount(), before + 3);  // the prototype's worker and one per instance
    }  // unloaded here, neither de-instantiated nor de-initialised
    // RTLD_NOLOAD returns a handle only if the library is already resident, so null proves it was
    // really unmapped. Without this check, equal thread counts could come from a library that
    // merely stopped its workers.
    EXPECT_EQ(dlopen(testgl::pluginPath(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is still loaded";
    EXPECT_EQ(threadCount(), before);
}
