#include <fstream>
#include <iterator>

#include "tests/ffgl_host/host_test_fixture.h"

namespace {

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class MakeClipTest : public HostTest {};

TEST_F(MakeClipTest, SameArgumentsGiveTheSameFramesAndMattes) {
    const std::string a = folder() + "/a", b = folder() + "/b";
    for (const std::string& dir : {a, b}) {
        const ToolRun run = runTool({makeClipPath(), "--size", "160x90", "--frames", "3", dir});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    for (const char* name : {"/frame_0001.png", "/frame_0003.png", "/matte_0002.png"}) {
        const std::string bytes = fileBytes(a + name);
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(bytes, fileBytes(b + name)) << name;
    }
    EXPECT_TRUE(fileBytes(a + "/frame_0004.png").empty());

    // People cover part of the frame: the matte is neither empty nor full, and the frames move.
    const imageio::Image matte = loadPicture(a + "/matte_0002.png");
    long people = 0;
    for (size_t i = 0; i < matte.rgba.size(); i += 4)
        people += matte.rgba[i] > 200;
    const long pixels = static_cast<long>(matte.rgba.size() / 4);
    EXPECT_GT(people, pixels / 10);
    EXPECT_LT(people, pixels * 8 / 10);
    EXPECT_GT(largestDifference(loadPicture(a + "/frame_0001.png"), loadPicture(a + "/frame_0003.png")), 50);
}

TEST_F(MakeClipTest, MissingPhotosFailWithAHint) {
    const ToolRun run = runTool({makeClipPath(), "--data", folder() + "/none", "--frames", "1", folder() + "/out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("python3-skimage"), std::string::npos) << run.err;
}
