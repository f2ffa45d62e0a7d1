/*
 * Runs the clip-making tool as a child process and judges it by its exit status, its error text
 * and the PNG files it leaves. One test renders the same clip twice and compares the bytes, then
 * looks at the picture content. The other two give it a folder without photographs and option
 * values it cannot use, and tell the cases apart by status 1 and status 2. The paths it writes to
 * lie below folder().
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/ffgl_host/host_test_fixture.h"

namespace {

// A file that cannot be opened reads as an empty string, so two missing files would compare equal;
// the caller checks the first one for emptiness before comparing.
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
    // Three frames were asked for, so there must be no fourth.
    EXPECT_TRUE(fileBytes(a + "/frame_0004.png").empty());

    // People cover part of the frame: the matte is neither empty nor full, and the frames move.
    const imageio::Image matte = loadPicture(a + "/matte_0002.png");
    // Counts pixels whose red is above 200, stepping 4 bytes per RGBA pixel. At 160x90 there are
    // 14400 pixels, so the count must lie between 1441 and 11519.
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

// A value the tool cannot use is refused with status 2 and one line that names the option, rather
// than read as far as it goes or as 0.
TEST_F(MakeClipTest, BadOptionValuesAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--frames", "0"}, "--frames takes a whole number from 1 to 100000, not \"0\""},
        {{"--frames", "12fps"}, "--frames takes a whole number"},
        {{"--frames", "100001"}, "--frames takes a whole number"},
        {{"--frames", "99999999999999999999"}, "--frames takes a whole number"},
        {{"--size", "640"}, "--size takes WIDTHxHEIGHT"},
        {{"--size", "8x8"}, "--size takes WIDTHxHEIGHT"},
        {{"--size", "640x360px"}, "--size takes WIDTHxHEIGHT"},
        {{"--size=9000x360"}, "--size takes WIDTHxHEIGHT"},
        {{"--data"}, "--data needs a value"},
        {{"--fps", "30"}, "unknown option --fps"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{makeClipPath()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // With a folder appended, "--data" would take it as its value; left last, it has none.
        if (c.args.front() != "--data")
            argv.push_back(folder() + "/out");
        const ToolRun run = runTool(argv);
        EXPECT_EQ(run.status, 2) << c.says << ": " << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // Checked once after the loop: no refused run may have created the output folder.
    EXPECT_FALSE(std::filesystem::exists(folder() + "/out"));
}
