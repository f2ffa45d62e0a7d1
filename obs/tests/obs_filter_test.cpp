// The module in real libobs: OBS's own render loop runs the filter on a picture with a face, and
// what OBS outputs is read back and compared with the headless host's frame of the same picture.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <obs.h>
#include <util/bmem.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "obs_session.h"
#include "tools/common/image_io.h"

namespace {

constexpr uint32_t kPicture = 512;  // the skimage photographs are 512 × 512

class ObsEnvironment : public testing::Environment {
public:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(startObs(2 * kPicture, kPicture, error)) << error;
    }
    void TearDown() override { stopObs(); }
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
    char dir[] = "/tmp/sentinex-obs-XXXXXX";
    const std::string out = std::string(mkdtemp(dir)) + "/host.png";
    const std::string command = std::string(FFGL_HOST_PATH) + " " + SENTINEX_PLUGIN_PATH + " -i " + picture + " -o " +
                                out + " --frames 90 --quiet --set 'Censor=Inside Boxes' --set 'Censor Type=Black Bar'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    imageio::Image image;
    std::string error;
    EXPECT_TRUE(imageio::load(out, image, error)) << error;
    std::remove(out.c_str());
    std::remove(dir);
    return image;
}

obs_source_t* createCensorFilter(const char* name) {
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "Censor", "Inside Boxes");
    obs_data_set_string(settings, "Censor Type", "Black Bar");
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

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new ObsEnvironment);
    return RUN_ALL_TESTS();
}
