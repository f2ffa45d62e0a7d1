// The host against a probe plugin that misbehaves on request: leaked GL state must be named,
// failures must stop the run with one line, and the host's calls must arrive as documented.
#include <chrono>
#include <vector>

#include "tests/ffgl_host/host_test_fixture.h"

class HostProbeTest : public HostTest {
protected:
    // Without the first frame's hold, so that every call the tests count is one frame; a later
    // --hold in `arguments` brings it back.
    ToolRun probe(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {hostPath(), probePluginPath(), "--no-pace", "--quiet", "--hold", "0"});
        return runTool(arguments);
    }
    std::string picture() { return writePicture("in.png", gradientPicture(32, 16)); }
};

struct LeakCase {
    const char* leak;
    const char* report;
};

TEST_F(HostProbeTest, EveryLeakedPieceOfStateIsNamedAndStrictFails) {
    const std::string in = picture();
    const std::vector<LeakCase> cases = {
        {"Program", "program "},
        {"Texture Unit 3", "left bound on unit 3 (2D)"},
        {"Active Unit", "active texture unit 2 instead of 0"},
        {"Sampler", "sampler "},
        {"Pack Buffer", "pixel pack buffer "},
        {"Unpack Buffer", "pixel unpack buffer "},
        {"Vertex Array", "vertex array "},
        {"Blend", "blending left enabled; blend function (SRC_ALPHA, ONE_MINUS_SRC_ALPHA"},
        {"Depth Test", "depth test left enabled"},
        {"Cull Face", "face culling left enabled"},
        {"Color Mask", "colour mask (1, 1, 1, 0)"},
        {"Pack Alignment", "pixel pack alignment 1 instead of 4"},
        {"Framebuffer", "bound instead of the host's"},
        {"Viewport", "viewport 0,0 1x1 instead of 0,0 32x16"},
    };
    for (const LeakCase& c : cases) {
        const ToolRun run = probe({"-i", in, "--frames", "3", "--strict", "--set", std::string("Leak=") + c.leak});
        EXPECT_EQ(run.status, 3) << c.leak << ": " << run.err;
        EXPECT_NE(run.err.find("GL state after frame 1: "), std::string::npos) << c.leak << ": " << run.err;
        EXPECT_NE(run.err.find(c.report), std::string::npos) << c.leak << ": " << run.err;
        // Reported once, then counted: the host resets the state after every call.
        EXPECT_EQ(run.err.find("after frame 2"), std::string::npos) << c.leak << ": " << run.err;
        EXPECT_NE(run.err.find("leaked after 3 of 5 plugin calls"), std::string::npos) << c.leak << ": " << run.err;
    }
}

TEST_F(HostProbeTest, CleanPluginPassesAndLeaksOnlyFailWithStrict) {
    const std::string in = picture();
    ToolRun run = probe({"-i", in, "--frames", "2", "--strict"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("GL state"), std::string::npos) << run.err;

    run = probe({"-i", in, "--check-state", "--set", "Leak=Blend"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("blending left enabled"), std::string::npos) << run.err;
}

TEST_F(HostProbeTest, FailedFrameOrInstantiationStopsTheRunWithOneLine) {
    const std::string in = picture();
    ToolRun run = probe({"-i", in, "--frames", "5", "--set", "Fail Frame=3", "-o", folder() + "/out_%d.png"});
    EXPECT_EQ(run.status, 1);
    const std::string last = "\nffgl_host: frame 3: the plugin answered FAIL\n";
    ASSERT_GE(run.err.size(), last.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - last.size()), last) << run.err;
    EXPECT_EQ(run.err.find("frame 3: caption"), std::string::npos) << "frame 4 must not run";

    run = probe({"-i", in, "--size", "13x8"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("ffgl_host: the plugin failed to instantiate"), std::string::npos) << run.err;
}

TEST_F(HostProbeTest, LogMessagesTextParametersAndTimedSettingsArrive) {
    const std::string in = picture();
    const ToolRun run = probe({"-i", in, "--fps", "10", "--frames", "4", "--set", "Caption=abc def", "--set-at",
                               "0.2:Caption=two", "--set-at", "0.25:Caption=three"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("plugin: instantiated 32x16\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("plugin: frame 1: caption abc def\n"), std::string::npos) << run.err;
    // 0.2 s is frame 3 at 10 frames per second; 0.25 s is reached by frame 4.
    EXPECT_NE(run.err.find("plugin: frame 3: caption two\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("plugin: frame 4: caption three\n"), std::string::npos) << run.err;
}

TEST_F(HostProbeTest, PictureSizeChangeResizesTheViewport) {
    writePicture("seq_1.png", gradientPicture(32, 16));
    writePicture("seq_2.png", gradientPicture(40, 20));
    const ToolRun run = probe({"-i", folder() + "/seq_%d.png", "--strict", "-o", folder() + "/out_%d.png"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("plugin: resize 40x20"), std::string::npos) << run.err;
    EXPECT_EQ(loadPicture(folder() + "/out_1.png").width, 32);
    EXPECT_EQ(loadPicture(folder() + "/out_2.png").width, 40);
}

TEST_F(HostProbeTest, PaddedTextureReportsThePicturePart) {
    // The probe copies exactly Width × Height of its input: padding must not show.
    const imageio::Image original = gradientPicture(20, 12);
    const std::string in = writePicture("odd.png", original);
    const ToolRun run = probe({"-i", in, "--pad-texture", "-o", folder() + "/out.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_LE(largestDifference(loadPicture(folder() + "/out.png"), original), 0);
}

namespace {

// Every pixel of `image` has `value` in each colour channel.
::testing::AssertionResult allPixels(const imageio::Image& image, unsigned char value) {
    if (image.rgba.empty())
        return ::testing::AssertionFailure() << "no picture";
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (image.rgba[i + c] != value)
                return ::testing::AssertionFailure() << "pixel " << i / 4 << " is " << int(image.rgba[i + c]);
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(HostProbeTest, TheFirstFrameIsHeldUntilTheEffectHasAnswered) {
    const std::string in = picture();
    // The probe answers (draws white) half a second after instantiation, as a late detection would.
    const std::vector<std::string> late = {"--set", "Answer Delay=0.5"};
    const std::string still = folder() + "/still.png";
    std::vector<std::string> arguments = {"-i", in, "-o", still, "--hold", "1"};
    arguments.insert(arguments.end(), late.begin(), late.end());
    ToolRun run = probe(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(allPixels(loadPicture(still), 255)) << "a picture comes out with the effect's answer";

    // Paced in real time, every frame of a run carries it, the first one too.
    arguments = {"-i", in, "--frames", "3", "-o", folder() + "/paced_%d.png", "--hold", "1"};
    arguments.insert(arguments.end(), late.begin(), late.end());
    std::vector<std::string> paced = {hostPath(), probePluginPath(), "--quiet"};
    paced.insert(paced.end(), arguments.begin(), arguments.end());
    run = runTool(paced);
    ASSERT_EQ(run.status, 0) << run.err;
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(allPixels(loadPicture(folder() + "/paced_" + std::to_string(n) + ".png"), 255)) << "frame " << n;

    // Without the hold the picture comes out before the answer.
    arguments = {"-i", in, "-o", still, "--hold", "0"};
    arguments.insert(arguments.end(), late.begin(), late.end());
    run = probe(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_LE(largestDifference(loadPicture(still), loadPicture(in)), 1);
}

TEST_F(HostProbeTest, AHoldEndsEvenWhenTheOutputNeverSettles) {
    const std::string in = picture();
    const std::string still = folder() + "/still.png";
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = probe({"-i", in, "-o", still, "--hold", "0.2", "--set", "Flicker=on"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.status, 0) << run.err;
    // At most 4 s beyond the hold; the bound is loose, it only tells a hold that never ends.
    EXPECT_LT(seconds, 30.0);
    const imageio::Image out = loadPicture(still);
    EXPECT_TRUE(allPixels(out, 0) || allPixels(out, 255));
}
