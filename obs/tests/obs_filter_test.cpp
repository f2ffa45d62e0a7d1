// The module in real libobs: OBS's own render loop runs the filter on a picture with a face, and
// what OBS outputs is read back and compared with the headless host's frame of the same picture.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <obs.h>
#include <util/bmem.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gl_state_guard.h"
#include "obs_session.h"
#include "ffgl/reader/plugin_module.h"
#include "tests/support/temp_folder.h"
#include "tools/common/image_io.h"

namespace {

constexpr uint32_t kPicture = 512;  // the skimage photographs are 512 × 512

// With --without-effect-library the module is loaded from a folder that lacks SentinexLens.so; with
// --with-cut-short-effect-library from one whose SentinexLens.so is an interrupted copy, cut inside
// the code the loader maps.
std::string lonelyModuleDir;
bool cutShortLibrary = false;
constexpr std::uintmax_t kCutAt = 131072;
// With --installed-under ROOT, OBS finds the module in ROOT's copy of its system plugin folders.
std::string installedRoot;

// Libraries OBS unloads at shutdown stay mapped, so LeakSanitizer can name the code behind a leak.
void pinLibrariesForLeakReports(const std::string& module) {
    const std::string system = OBS_SYSTEM_PLUGIN_DIR;
    for (const std::string& library : {module, system + "/image-source.so",
                                       std::string("libobs-opengl.so"),
                                       "/usr/lib/" + std::string(OBS_LIBRARY_ARCH) + "/dri/swrast_dri.so"})
        dlopen(library.c_str(), RTLD_NOW | RTLD_NODELETE);
}

class ObsEnvironment : public testing::Environment {
public:
    void SetUp() override {
        std::string error, module = SENTINEX_OBS_MODULE;
        if (!lonelyModuleDir.empty()) {
            module = lonelyModuleDir + "/sentinex-lens.so";
            std::filesystem::copy_file(SENTINEX_OBS_MODULE, module);
            if (cutShortLibrary) {
                const std::string library = lonelyModuleDir + "/SentinexLens.so";
                std::filesystem::copy_file(std::filesystem::path(SENTINEX_OBS_MODULE).parent_path() / "SentinexLens.so",
                                           library);
                std::filesystem::resize_file(library, kCutAt);
            }
        }
        if (!installedRoot.empty())
            module = installedRoot + OBS_SYSTEM_PLUGIN_DIR "/sentinex-lens.so";
        pinLibrariesForLeakReports(module);
        ASSERT_TRUE(startObs(2 * kPicture, kPicture, error, module, installedRoot)) << error;
    }
    void TearDown() override {
        stopObs();
    }
};

struct Rect {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    long count = 0;
};

// Pixels the effect blacked out: black in `frame` (stride `frameWidth`, picture at column `left`)
// where the original picture is not dark.
Rect blackedOut(const std::vector<uint8_t>& frame, int frameWidth, int left, const imageio::Image& original) {
    Rect r{original.width, original.height, -1, -1, 0};
    for (int y = 0; y < original.height; ++y)
        for (int x = 0; x < original.width; ++x) {
            const uint8_t* o = &original.rgba[(size_t(y) * original.width + x) * 4];
            const uint8_t* p = &frame[(size_t(y) * frameWidth + left + x) * 4];
            if (std::max({o[0], o[1], o[2]}) < 48 || std::max({p[0], p[1], p[2]}) > 12)
                continue;
            r.x0 = std::min(r.x0, x);
            r.y0 = std::min(r.y0, y);
            r.x1 = std::max(r.x1, x);
            r.y1 = std::max(r.y1, y);
            ++r.count;
        }
    return r;
}

std::string describe(const Rect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "(%d,%d)-(%d,%d), %ld pixels", r.x0, r.y0, r.x1, r.y1, r.count);
    return text;
}

imageio::Image loadPicture(const char* file) {
    imageio::Image image;
    std::string error;
    EXPECT_TRUE(imageio::load(skimagePicture(file), image, error)) << error;
    return image;
}

// The same picture and settings through the headless host, after the same few seconds.
imageio::Image hostFrame(const std::string& picture) {
    const TempFolder folder("obs_host");
    const std::string out = folder / "host.png";
    const std::string command = std::string(FFGL_HOST_PATH) + " " + SENTINEX_PLUGIN_PATH + " -i " + picture + " -o " +
                                out + " --frames 90 --quiet --set 'Censor=Inside Boxes' --set 'Censor Type=Black Bar'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    imageio::Image image;
    std::string error;
    EXPECT_TRUE(imageio::load(out, image, error)) << error;
    return image;
}

obs_source_t* createCensorFilter(const char* name) {
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "Censor", "Inside Boxes");
    obs_data_set_string(settings, "Censor Type", "Black Bar");
    obs_data_set_int(settings, "Face Color", 0xFFFF0000);  // opaque blue (OBS stores 0xAABBGGRR)
    obs_source_t* filter = obs_source_create(sentinexFilterId().c_str(), name, settings, nullptr);
    obs_data_release(settings);
    return filter;
}

// Mean absolute difference per channel over rows `top` and below.
double meanDifference(const std::vector<uint8_t>& frame, int frameWidth, int left, const imageio::Image& original,
                      int top = 0) {
    double sum = 0.0;
    for (int y = top; y < original.height; ++y)
        for (int x = 0; x < original.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(frame[(size_t(y) * frameWidth + left + x) * 4 + c]) -
                                int(original.rgba[(size_t(y) * original.width + x) * 4 + c]));
    return sum / (3.0 * original.width * (original.height - top));
}

TEST(ObsFilter, RegisteredUnderANameWithSentinex) {
    const std::string id = sentinexFilterId();
    ASSERT_FALSE(id.empty());
    EXPECT_STREQ(obs_source_get_display_name(id.c_str()), "Sentinex Lens");
}

// The Debian package's files where OBS looks for system plugins: OBS loaded the module from there
// with its data, and the module found the effect in the folder beside it.
TEST(InstalledPackage, ObsLoadsTheModuleAndItsEffectFromTheSystemFolders) {
    if (installedRoot.empty())
        GTEST_SKIP() << "runs with --installed-under ROOT";
    obs_module_t* module = obs_get_module("sentinex-lens");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(std::string(obs_get_module_binary_path(module)), installedRoot + OBS_SYSTEM_PLUGIN_DIR "/sentinex-lens.so");
    EXPECT_EQ(std::string(obs_get_module_data_path(module)), installedRoot + OBS_SYSTEM_DATA_DIR "/sentinex-lens");
    // The filter's name comes from the package's locale file.
    EXPECT_STREQ(obs_source_get_display_name(sentinexFilterId().c_str()), "Sentinex Lens");
    obs_source_t* filter = obs_source_create(sentinexFilterId().c_str(), "installed", nullptr, nullptr);
    ASSERT_NE(filter, nullptr);
    obs_properties_t* properties = obs_source_properties(filter);
    EXPECT_NE(obs_properties_get(properties, "Censor Type"), nullptr) << "the effect library was not found";
    obs_properties_destroy(properties);
    obs_source_release(filter);
}

// The face is covered in OBS's output as the headless host covers it, and the picture drawn after
// ours in the same scene is untouched (the filter hands OBS's GL state back).
TEST(ObsFilter, BlackBarCoversTheFaceAsTheHeadlessHostDoes) {
    const imageio::Image astronaut = loadPicture("astronaut.png"), camera = loadPicture("camera.png");
    obs_scene_t* scene = obs_scene_create("censor");
    obs_source_t* face = createImageSource("astronaut", skimagePicture("astronaut.png"));
    obs_source_t* other = createImageSource("camera", skimagePicture("camera.png"));
    obs_source_t* filter = createCensorFilter("lens");
    ASSERT_TRUE(face && other && filter);
    obs_source_filter_add(face, filter);
    obs_scene_add(scene, face);
    obs_sceneitem_t* second = obs_scene_add(scene, other);
    const vec2 right{float(kPicture), 0.0f};
    obs_sceneitem_set_pos(second, &right);
    obs_set_output_source(0, obs_scene_get_source(scene));

    OutputGrabber grabber;
    ASSERT_TRUE(grabber.waitFrames(90, 60.0)) << "OBS rendered too few frames";
    const std::vector<uint8_t> frame = grabber.latest();
    const imageio::Image host = hostFrame(skimagePicture("astronaut.png"));

    const Rect inObs = blackedOut(frame, int(grabber.width()), 0, astronaut);
    const Rect inHost = blackedOut(host.rgba, host.width, 0, astronaut);
    SCOPED_TRACE("OBS " + describe(inObs) + ", host " + describe(inHost));
    // The bar sits on the face: upper half of the picture, near the middle (not mirrored or flipped).
    EXPECT_GT(inObs.count, 5000);
    EXPECT_LT((inObs.y0 + inObs.y1) / 2, int(kPicture) / 2);
    EXPECT_GT((inObs.x0 + inObs.x1) / 2, int(kPicture) / 4);
    EXPECT_LT((inObs.x0 + inObs.x1) / 2, 3 * int(kPicture) / 4);
    // The colour picker reaches the effect's hue, saturation and brightness: the outline is blue.
    long blue = 0;
    for (uint32_t y = 0; y < kPicture; ++y)
        for (uint32_t x = 0; x < kPicture; ++x) {
            const uint8_t* p = &frame[(size_t(y) * grabber.width() + x) * 4];
            blue += p[2] > 200 && p[0] < 40 && p[1] < 40;
        }
    EXPECT_GT(blue, 300);
    constexpr int kTolerance = 12;
    EXPECT_NEAR(inObs.x0, inHost.x0, kTolerance);
    EXPECT_NEAR(inObs.x1, inHost.x1, kTolerance);
    EXPECT_NEAR(inObs.y0, inHost.y0, kTolerance);
    EXPECT_NEAR(inObs.y1, inHost.y1, kTolerance);
    // Away from the face the picture passes through unchanged (no colour-space or alpha change),
    // and the picture drawn after ours is intact.
    EXPECT_LT(meanDifference(frame, int(grabber.width()), 0, astronaut, inHost.y1 + 64), 2.0);
    EXPECT_LT(meanDifference(frame, int(grabber.width()), int(kPicture), camera), 2.0);

    obs_set_output_source(0, nullptr);
    obs_source_filter_remove(face, filter);
    obs_source_release(filter);
    obs_source_release(face);
    obs_source_release(other);
    obs_scene_release(scene);
}


struct GroupExpectation {
    const char* group;
    int parameters;  // a colour picker stands for four parameters
};

// Every parameter of the effect appears in its group, with the control its type asks for.
TEST(ObsFilter, PropertiesCarryTheFortyFourParametersInTheirGroups) {
    obs_properties_t* properties = obs_get_source_properties(sentinexFilterId().c_str());
    ASSERT_NE(properties, nullptr);
    const GroupExpectation expected[] = {{"Detect", 10}, {"Look", 9},  {"Censor", 3},
                                         {"Background", 2}, {"Lines", 8}, {"Colors", 12}};
    int total = 0;
    size_t g = 0;
    for (obs_property_t* group = obs_properties_first(properties); group; obs_property_next(&group), ++g) {
        ASSERT_EQ(obs_property_get_type(group), OBS_PROPERTY_GROUP) << obs_property_name(group);
        ASSERT_LT(g, std::size(expected));
        EXPECT_STREQ(obs_property_description(group), expected[g].group);
        int parameters = 0;
        obs_properties_t* members = obs_property_group_content(group);
        for (obs_property_t* p = obs_properties_first(members); p; obs_property_next(&p))
            parameters += obs_property_get_type(p) == OBS_PROPERTY_COLOR_ALPHA ? 4 : 1;
        EXPECT_EQ(parameters, expected[g].parameters) << expected[g].group;
        total += parameters;
    }
    EXPECT_EQ(g, std::size(expected));
    EXPECT_EQ(total, 44);

    struct Control {
        const char* name;
        obs_property_type type;
    };
    for (const Control& c : {Control{"Censor Type", OBS_PROPERTY_LIST}, Control{"Pixel Snap", OBS_PROPERTY_BOOL},
                             Control{"Max Targets", OBS_PROPERTY_FLOAT}, Control{"Padding", OBS_PROPERTY_FLOAT},
                             Control{"Line Color", OBS_PROPERTY_COLOR_ALPHA}}) {
        obs_property_t* p = obs_properties_get(properties, c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(obs_property_get_type(p), c.type) << c.name;
    }
    EXPECT_EQ(obs_properties_get(properties, "Line Color Alpha"), nullptr);
    obs_property_t* censorType = obs_properties_get(properties, "Censor Type");
    ASSERT_EQ(obs_property_list_item_count(censorType), 10u);
    EXPECT_STREQ(obs_property_list_item_string(censorType, 9), "Black Bar");
    obs_property_t* padding = obs_properties_get(properties, "Padding");
    EXPECT_DOUBLE_EQ(obs_property_float_min(padding), -40.0);
    EXPECT_DOUBLE_EQ(obs_property_float_max(padding), 120.0);
    obs_property_t* maxTargets = obs_properties_get(properties, "Max Targets");
    EXPECT_DOUBLE_EQ(obs_property_float_min(maxTargets), 1.0);
    EXPECT_DOUBLE_EQ(obs_property_float_max(maxTargets), 48.0);
    EXPECT_DOUBLE_EQ(obs_property_float_step(maxTargets), 1.0);
    obs_properties_destroy(properties);
}

// Defaults come from the effect: options by name, numbers as doubles, booleans, colours as OBS colours.
TEST(ObsFilter, DefaultsComeFromTheEffect) {
    obs_data_t* defaults = obs_get_source_defaults(sentinexFilterId().c_str());
    ASSERT_NE(defaults, nullptr);
    EXPECT_STREQ(obs_data_get_string(defaults, "Censor Type"), "Pixelate");
    EXPECT_STREQ(obs_data_get_string(defaults, "Detect Size"), "720");
    EXPECT_STREQ(obs_data_get_string(defaults, "Lines"), "Web");
    EXPECT_DOUBLE_EQ(obs_data_get_double(defaults, "Max Targets"), 32.0);
    EXPECT_DOUBLE_EQ(obs_data_get_double(defaults, "Dash Length"), 10.0);
    EXPECT_NEAR(obs_data_get_double(defaults, "Line Width"), 1.5, 1e-6);
    EXPECT_TRUE(obs_data_get_bool(defaults, "Pixel Snap"));
    // "Face Color" is red 1, green 0.85, blue 0, alpha 1.
    EXPECT_EQ(obs_data_get_int(defaults, "Face Color"), 0xFF00D9FF);
    EXPECT_EQ(obs_data_get_int(defaults, "Line Color"), 0xFFFFFFFF);
    obs_data_release(defaults);
}

long threadCount() {
    long n = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(tasks))
            n += e->d_name[0] != '.';
        closedir(tasks);
    }
    return n;
}

// Live GL objects of each kind in OBS's context (the driver does not reuse names, so live objects are
// counted rather than the next free name).
std::vector<int> liveGlObjects() {
    constexpr GLuint kNames = 8192;
    std::vector<int> live(6, 0);
    obs_enter_graphics();
    for (GLuint name = 1; name < kNames; ++name) {
        live[0] += glIsTexture(name);
        live[1] += glIsBuffer(name);
        live[2] += glIsFramebuffer(name);
        live[3] += glIsVertexArray(name);
        live[4] += glIsProgram(name);
        live[5] += glIsSampler(name);
    }
    obs_leave_graphics();
    return live;
}

obs_source_t* createColourSource(uint32_t width, uint32_t height) {
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, "color", 0xFF808080);
    obs_data_set_int(settings, "width", width);
    obs_data_set_int(settings, "height", height);
    obs_source_t* source = obs_source_create("color_source_v3", "plain", settings, nullptr);
    obs_data_release(settings);
    return source;
}

void resize(obs_source_t* source, uint32_t width, uint32_t height) {
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, "width", width);
    obs_data_set_int(settings, "height", height);
    obs_source_update(source, settings);
    obs_data_release(settings);
}

// Adding, resizing and removing the filter again and again keeps nothing: no effect instance (each
// has a worker thread), no GL object, no OBS allocation.
TEST(ObsFilter, RemovingAndResizingLeavesNothingBehind) {
    obs_source_t* source = createColourSource(320, 180);
    ASSERT_NE(source, nullptr);
    obs_set_output_source(0, source);
    OutputGrabber grabber;
    ASSERT_TRUE(grabber.waitFrames(3, 30.0));
    const long threadsWithout = threadCount();

    long allocations = 0, threadsWith = 0;
    std::vector<int> objects;
    for (int cycle = 0; cycle < 4; ++cycle) {
        obs_source_t* filter = createCensorFilter("cycle");
        obs_source_filter_add(source, filter);
        ASSERT_TRUE(grabber.waitFrames(3, 30.0));
        threadsWith = threadCount();
        resize(source, 400 + 40 * cycle, 240);  // wider than 320 × 180 and of another aspect
        ASSERT_TRUE(grabber.waitFrames(3, 30.0));
        // The effect follows the new size: the grey fills the source up to its new far corner.
        const std::vector<uint8_t> frame = grabber.latest();
        const uint32_t w = 400 + 40 * cycle, h = 240;
        for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{2, 2}, {w - 3, h - 3}, {w / 2, h / 2}})
            EXPECT_NEAR(frame[(size_t(y) * grabber.width() + x) * 4 + 1], 128, 3) << x << "," << y;
        EXPECT_LT(frame[(size_t(h + 2) * grabber.width() + w + 2) * 4 + 1], 8) << "outside the source";
        obs_source_filter_remove(source, filter);
        obs_source_release(filter);
        resize(source, 320, 180);
        ASSERT_TRUE(grabber.waitFrames(3, 30.0));
        EXPECT_EQ(threadCount(), threadsWithout) << "cycle " << cycle;
        // The first cycle may warm up caches; later cycles must end where it ended.
        if (cycle == 0) {
            allocations = bnum_allocs();
            objects = liveGlObjects();
        } else {
            EXPECT_EQ(bnum_allocs(), allocations) << "cycle " << cycle;
            EXPECT_EQ(liveGlObjects(), objects) << "cycle " << cycle << ": textures, buffers, framebuffers, "
                                                                "vertex arrays, programs, samplers";
        }
    }
    EXPECT_GT(threadsWith, threadsWithout) << "the effect instance should run a worker thread";
    obs_set_output_source(0, nullptr);
    obs_source_release(source);
}

// The independent snapshot the guard is checked against: every binding and switch a host may cache.
std::vector<long> glStateFingerprint() {
    std::vector<long> v;
    auto integer = [&](GLenum what) {
        GLint x[4] = {};
        glGetIntegerv(what, x);
        v.insert(v.end(), {x[0], x[1], x[2], x[3]});
    };
    for (GLenum e : {GL_CURRENT_PROGRAM, GL_ACTIVE_TEXTURE, GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING,
                     GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_PIXEL_PACK_BUFFER_BINDING, GL_PIXEL_UNPACK_BUFFER_BINDING,
                     GL_UNIFORM_BUFFER_BINDING, GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING,
                     GL_RENDERBUFFER_BINDING, GL_VIEWPORT, GL_SCISSOR_BOX, GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB,
                     GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA,
                     GL_DEPTH_FUNC, GL_CULL_FACE_MODE, GL_FRONT_FACE, GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT,
                     GL_UNPACK_ROW_LENGTH, GL_COLOR_WRITEMASK, GL_DEPTH_WRITEMASK})
        integer(e);
    for (GLenum e : {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_FRAMEBUFFER_SRGB})
        v.push_back(glIsEnabled(e));
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < 8; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        for (GLenum e : {GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_3D, GL_TEXTURE_BINDING_CUBE_MAP, GL_SAMPLER_BINDING})
            integer(e);
    }
    glActiveTexture(active);
    return v;
}

// A context in an unusual state, as OBS may leave it in the middle of a frame.
struct UnusualState {
    GLuint textures[3] = {}, sampler = 0, vertexArray = 0, buffers[2] = {}, framebuffer = 0;

    UnusualState() {
        glGenTextures(3, textures);
        for (int i = 0; i < 3; ++i) {
            glActiveTexture(GL_TEXTURE0 + i * 2);
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        glGenSamplers(1, &sampler);
        glBindSampler(1, sampler);
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
        glViewport(3, 5, 40, 30);
        glEnable(GL_SCISSOR_TEST);
        glScissor(1, 2, 50, 60);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
        glEnable(GL_FRAMEBUFFER_SRGB);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glActiveTexture(GL_TEXTURE2);
    }
    ~UnusualState() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(2, buffers);
        glDeleteSamplers(1, &sampler);
        glDeleteTextures(3, textures);
    }
};

// The real effect, instantiated, run and de-instantiated between the guard's save and restore on
// OBS's context, hands back every binding the context had.
TEST(GlStateGuard, PutsBackWhatTheEffectChanges) {
    PluginModule plugin;
    std::string error;
    ASSERT_TRUE(plugin.open(SENTINEX_PLUGIN_PATH, nullptr, error)) << error;
    obs_enter_graphics();
    {
        UnusualState state;
        const std::vector<long> before = glStateFingerprint();
        auto guarded = [&](auto call) {
            const GlStateSnapshot saved = saveGlState();
            const FFMixed result = call();
            drainGlErrors();
            restoreGlState(saved);
            EXPECT_EQ(glStateFingerprint(), before);
            return result;
        };
        FFGLViewportStruct viewport{0, 0, 64, 64};
        const FFMixed instance = guarded([&] { return plugin.callPtr(FF_INSTANTIATE_GL, &viewport); });
        ASSERT_NE(instance.PointerValue, reinterpret_cast<void*>(uintptr_t{FF_FAIL}));
        FFGLTextureStruct texture{64, 64, 64, 64, state.textures[0]};
        FFGLTextureStruct* inputs[1] = {&texture};
        ProcessOpenGLStruct frame{};
        frame.numInputTextures = 1;
        frame.inputTextures = inputs;
        frame.HostFBO = state.framebuffer;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(guarded([&] { return plugin.callPtr(FF_PROCESS_OPENGL, &frame, instance.PointerValue); })
                          .UIntValue,
                      FF_SUCCESS);
        guarded([&] { return plugin.call(FF_DEINSTANTIATE_GL, ffFromUInt(0), instance.PointerValue); });
    }
    obs_leave_graphics();
}

// Without a usable effect library the filter still exists, says why in its properties and shows
// the source unchanged.
void expectReasonAndPassThrough(const char* reason) {
    obs_properties_t* properties = obs_get_source_properties(sentinexFilterId().c_str());
    ASSERT_NE(properties, nullptr);
    obs_property_t* why = obs_properties_get(properties, "sentinex.library_missing");
    ASSERT_NE(why, nullptr);
    const std::string text = obs_property_description(why);
    obs_properties_destroy(properties);
    EXPECT_NE(text.find("SentinexLens.so"), std::string::npos) << text;
    EXPECT_NE(text.find(reason), std::string::npos) << text;

    const imageio::Image astronaut = loadPicture("astronaut.png");
    obs_source_t* face = createImageSource("astronaut", skimagePicture("astronaut.png"));
    obs_source_t* filter = createCensorFilter("lens");
    ASSERT_TRUE(face && filter);
    obs_source_filter_add(face, filter);
    obs_set_output_source(0, face);
    OutputGrabber grabber;
    ASSERT_TRUE(grabber.waitFrames(10, 30.0));
    const std::vector<uint8_t> frame = grabber.latest();
    EXPECT_LT(meanDifference(frame, int(grabber.width()), 0, astronaut), 2.0);
    obs_set_output_source(0, nullptr);
    obs_source_filter_remove(face, filter);
    obs_source_release(filter);
    obs_source_release(face);
}

TEST(WithoutEffectLibrary, FilterSaysWhyAndPassesThePictureThrough) {
    if (lonelyModuleDir.empty() || cutShortLibrary)
        GTEST_SKIP() << "runs with --without-effect-library";
    expectReasonAndPassThrough("SentinexLens.so");
}

// An interrupted copy would kill OBS at start inside the system loader; it is refused instead.
TEST(CutShortEffectLibrary, FilterSaysWhyAndPassesThePictureThrough) {
    if (!cutShortLibrary)
        GTEST_SKIP() << "runs with --with-cut-short-effect-library";
    expectReasonAndPassThrough("is cut short");
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Removed when main returns, after OBS has unloaded the module.
    std::optional<TempFolder> lonelyModuleFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--without-effect-library" || option == "--with-cut-short-effect-library") {
            lonelyModuleDir = lonelyModuleFolder.emplace("obs_module").path();
            cutShortLibrary = option == "--with-cut-short-effect-library";
        } else if (option == "--installed-under" && i + 1 < argc) {
            installedRoot = argv[++i];
        }
    }
    testing::AddGlobalTestEnvironment(new ObsEnvironment);
    return RUN_ALL_TESTS();
}
