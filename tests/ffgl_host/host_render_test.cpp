// The host driving the built effect over small pictures: what goes in must reach the plugin and
// what it draws must reach the files. With no face in the picture and the default look, the
// effect hands its input through unchanged, so outputs are compared with inputs.
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "tests/ffgl_host/host_test_fixture.h"

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string numbered(const std::string& folder, const char* stem, int n) {
    char name[64];
    std::snprintf(name, sizeof name, "/%s_%02d.png", stem, n);
    return folder + name;
}

}  // namespace

class HostRenderTest : public HostTest {
protected:
    // Writes `count` gradient frames in_01.png … and returns the pattern.
    std::string writeSequence(int count, int width, int height) {
        for (int i = 1; i <= count; ++i) {
            inputs.push_back(gradientPicture(width, height, 40 * i));
            writePicture("in_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png", inputs.back());
        }
        return folder() + "/in_%02d.png";
    }

    ToolRun host(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {hostPath(), sentinexPluginPath(), "--no-pace", "--quiet"});
        return runTool(arguments);
    }

    std::vector<imageio::Image> inputs;
};

TEST_F(HostRenderTest, SequenceRendersToPngsWithTheGlStateHandedBack) {
    const std::string in = writeSequence(3, 64, 48);
    const ToolRun run = host({"-i", in, "-o", folder() + "/out_%02d.png", "--check-state", "--strict"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("GL state"), std::string::npos) << run.err;
    for (int i = 1; i <= 3; ++i) {
        const imageio::Image out = loadPicture(numbered(folder(), "out", i));
        EXPECT_LE(largestDifference(out, inputs[static_cast<size_t>(i - 1)]), 1) << "frame " << i;
    }
    EXPECT_FALSE(exists(numbered(folder(), "out", 4)));
}

TEST_F(HostRenderTest, PaddedTextureRendersTheSamePicture) {
    // 50 × 30 in a 64 × 32 texture: Width < HardwareWidth and Height < HardwareHeight.
    const std::string in = writeSequence(2, 50, 30);
    ASSERT_EQ(host({"-i", in, "-o", folder() + "/plain_%02d.png"}).status, 0);
    const ToolRun padded = host({"-i", in, "-o", folder() + "/padded_%02d.png", "--pad-texture", "--strict"});
    ASSERT_EQ(padded.status, 0) << padded.err;
    for (int i = 1; i <= 2; ++i) {
        const imageio::Image plain = loadPicture(numbered(folder(), "plain", i));
        const imageio::Image pad = loadPicture(numbered(folder(), "padded", i));
        EXPECT_EQ(largestDifference(plain, pad), 0) << "frame " << i;
        EXPECT_LE(largestDifference(pad, inputs[static_cast<size_t>(i - 1)]), 1) << "frame " << i;
    }
}

TEST_F(HostRenderTest, AlphaFromThePictureOrAMatteReachesThePlugin) {
    // Alpha 150 everywhere: not a usable matte for body finding, so the picture still passes through.
    imageio::Image rgba = gradientPicture(40, 24);
    imageio::Image grey = rgba;
    for (size_t i = 0; i < rgba.rgba.size(); i += 4) {
        rgba.rgba[i + 3] = 150;
        grey.rgba[i] = grey.rgba[i + 1] = grey.rgba[i + 2] = 150;
    }
    const std::string withAlpha = writePicture("alpha.png", rgba, 4);
    const std::string opaque = writePicture("opaque.png", gradientPicture(40, 24));
    const std::string matte = writePicture("matte.png", grey, 1);
    struct Case {
        std::vector<std::string> input;
        const char* name;
    };
    for (const Case& c : {Case{{"-i", withAlpha}, "picture alpha"}, Case{{"-i", opaque, "--matte", matte}, "matte"}}) {
        std::vector<std::string> args = c.input;
        const std::string straight = folder() + "/straight.png", black = folder() + "/black.png";
        args.insert(args.end(), {"-o", straight});
        ASSERT_EQ(host(args).status, 0) << c.name;
        args = c.input;
        args.insert(args.end(), {"-o", black, "--backdrop", "black"});
        ASSERT_EQ(host(args).status, 0) << c.name;

        const imageio::Image out = loadPicture(straight);
        const imageio::Image overBlack = loadPicture(black);
        ASSERT_EQ(out.rgba.size(), rgba.rgba.size());
        int worstColour = 0, worstAlpha = 0, worstBlack = 0;
        for (size_t i = 0; i < out.rgba.size(); i += 4) {
            worstAlpha = std::max(worstAlpha, std::abs(out.rgba[i + 3] - 150));
            for (int k = 0; k < 3; ++k) {
                worstColour = std::max(worstColour, std::abs(out.rgba[i + k] - rgba.rgba[i + k]));
                const int expected = (rgba.rgba[i + k] * 150 + 127) / 255;
                worstBlack = std::max(worstBlack, std::abs(overBlack.rgba[i + k] - expected));
            }
            EXPECT_EQ(overBlack.rgba[i + 3], 255);
        }
        EXPECT_LE(worstAlpha, 1) << c.name;
        EXPECT_LE(worstColour, 2) << c.name << ": un-premultiplied colour";
        EXPECT_LE(worstBlack, 1) << c.name << ": composited over black";
    }
}

TEST_F(HostRenderTest, ShortInputLoopsAndOutputsFollowSizeAndStride) {
    const std::string in = writeSequence(2, 64, 48);
    const ToolRun run = host({"-i", in, "--frames", "5", "--png-every", "2", "--size", "32x24", "-o",
                              folder() + "/out_%02d.png", "-o", folder() + "/last.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Frames 1, 3 and 5 are written, numbered 1 to 3; frame 5 shows input 1 again.
    for (int i = 1; i <= 3; ++i) {
        const imageio::Image out = loadPicture(numbered(folder(), "out", i));
        EXPECT_EQ(out.width, 32);
        EXPECT_EQ(out.height, 24);
    }
    EXPECT_FALSE(exists(numbered(folder(), "out", 4)));
    EXPECT_EQ(largestDifference(loadPicture(numbered(folder(), "out", 3)), loadPicture(numbered(folder(), "out", 1))),
              0);
    EXPECT_EQ(largestDifference(loadPicture(folder() + "/last.png"), loadPicture(numbered(folder(), "out", 3))), 0);
}

TEST_F(HostRenderTest, VideoGoesOutAndComesBackThroughFfmpeg) {
    const std::string in = writeSequence(5, 64, 48);
    const std::string video = folder() + "/clip -x.mp4";  // a name that is no option and keeps its space
    ToolRun run = host({"-i", in, "-o", video, "--fps", "25"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(exists(video));

    // Eight frames from a five-frame video: decoding starts over after the fifth.
    run = host({"-i", video, "--frames", "8", "-o", folder() + "/back_%02d.png", "--strict"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (int i = 1; i <= 8; ++i) {
        const imageio::Image back = loadPicture(numbered(folder(), "back", i));
        const imageio::Image& original = inputs[static_cast<size_t>((i - 1) % 5)];
        ASSERT_EQ(back.width, original.width);
        long total = 0;
        for (size_t k = 0; k < back.rgba.size(); k += 4)
            for (int c = 0; c < 3; ++c)
                total += std::abs(back.rgba[k + c] - original.rgba[k + c]);
        EXPECT_LT(total / (back.rgba.size() / 4 * 3), 8) << "frame " << i << " differs on average";
    }
    EXPECT_FALSE(exists(numbered(folder(), "back", 9)));

    // Without --frames the video plays once.
    run = host({"-i", video, "-o", folder() + "/once_%02d.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(exists(numbered(folder(), "once", 5)));
    EXPECT_FALSE(exists(numbered(folder(), "once", 6)));
}

// A photograph with nothing but the censor set: the host holds the picture until detection has
// answered, so the one frame it writes has the face under the bar. The hold is the README's command
// but longer: a sanitizer build on a busy machine can take more than the default second to answer,
// and until it does the frames the host compares are identical.
TEST_F(HostRenderTest, APhotographComesOutWithItsFaceUnderTheBar) {
    const std::string photo = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
    ASSERT_TRUE(exists(photo)) << "install python3-skimage";
    const std::string out = folder() + "/out.png";
    const ToolRun run = runTool({hostPath(), sentinexPluginPath(), "-i", photo, "-o", out, "--set",
                                 "Censor=Inside Boxes", "--set", "Censor Type=Black Bar", "--set", "Min Face Size=0",
                                 "--hold", "5"});
    ASSERT_EQ(run.status, 0) << run.err;
    const imageio::Image original = loadPicture(photo), censored = loadPicture(out);
    ASSERT_EQ(censored.width, 512);
    // The face: between the eyebrows and the chin, across both eyes (the photograph is 512 × 512).
    EXPECT_EQ(blackPixels(censored, 200, 100, 250, 150), 50 * 50) << "the face is not under the bar";
    // Away from the face the photograph is unchanged.
    long changed = 0;
    for (int y = 300; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            changed += censored.rgba[(size_t(y) * 512 + x) * 4] != original.rgba[(size_t(y) * 512 + x) * 4];
    EXPECT_EQ(changed, 0);
}
