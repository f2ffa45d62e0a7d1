// The second pass's drawing on its own GL context: every box of a frame is censored, also beyond the
// composite's 48 boxes a draw, and the pixels are the effect's.
#include <gtest/gtest.h>

#include "anonymise/anonymising_look.h"
#include "anonymise/cover_renderer.h"

namespace {

constexpr int W = 640, H = 360;

// A bright checker, bottom row first: no pixel of it is dark.
std::vector<uint8_t> checker() {
    std::vector<uint8_t> rgba(static_cast<size_t>(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * W + x) * 4];
            p[0] = p[1] = p[2] = ((x / 2 + y / 2) % 2) ? 255 : 128;
            p[3] = 255;
        }
    return rgba;
}

const uint8_t* at(const std::vector<uint8_t>& rgba, float x, float yDown) {
    const int row = H - 1 - static_cast<int>(yDown);
    return &rgba[(static_cast<size_t>(row) * W + static_cast<int>(x)) * 4];
}

TEST(AnonymiseDrawing, EveryBoxIsCensoredBeyondTheBoxesOfOneDraw) {
    FrameLook look;
    std::string error;
    ASSERT_TRUE(readAnonymiseLook({"Censor Type=Black Bar"}, look, error)) << error;
    CoverRenderer renderer;
    ASSERT_TRUE(renderer.open(W, H, error)) << error;
    std::vector<CoverBox> boxes;
    for (int i = 0; i < 120; ++i)  // 12 x 10 boxes of 30 px
        boxes.push_back({i, 10.0f + 52.0f * (i % 12), 10.0f + 35.0f * (i / 12), 30.0f, 30.0f, true});
    const std::vector<uint8_t> input = checker();
    std::vector<uint8_t> out;
    ASSERT_TRUE(renderer.render(input.data(), boxes, look, 0.0f, out));
    for (const CoverBox& b : boxes) {
        const uint8_t* centre = at(out, b.x + b.w / 2, b.y + b.h / 2);
        EXPECT_LT(centre[0] + centre[1] + centre[2], 10) << "box " << b.track;
    }
    // Between the boxes the picture is the input's.
    const uint8_t* between = at(out, 45.0f, 8.0f);
    EXPECT_TRUE(std::equal(between, between + 4, at(input, 45.0f, 8.0f)));
}

TEST(AnonymiseDrawing, TheDefaultLookLeavesNoDetailInsideABox) {
    FrameLook look;
    std::string error;
    ASSERT_TRUE(readAnonymiseLook({}, look, error)) << error;
    CoverRenderer renderer;
    ASSERT_TRUE(renderer.open(W, H, error)) << error;
    const std::vector<uint8_t> input = checker();
    std::vector<uint8_t> out;
    ASSERT_TRUE(renderer.render(input.data(), {{1, 200.0f, 100.0f, 160.0f, 160.0f, true}}, look, 0.0f, out));
    // The 2-pixel checker is blurred to an even grey: neighbours differ by little.
    int largest = 0;
    for (float y = 140.0f; y < 220.0f; y += 1.0f)
        for (float x = 240.0f; x < 320.0f; x += 1.0f)
            largest = std::max(largest, std::abs(at(out, x, y)[0] - at(out, x + 1.0f, y)[0]));
    EXPECT_LT(largest, 8);
}

// The second pass writes a frame without boxes as decoded, without drawing it, where the look says
// that drawing it would give its input: the drawing must agree to the byte.
TEST(AnonymiseDrawing, AFrameWithoutBoxesIsItsInputWhereTheLookSaysSo) {
    std::vector<uint8_t> input(static_cast<size_t>(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &input[(static_cast<size_t>(y) * W + x) * 4];
            p[0] = static_cast<uint8_t>(x * 7 + y * 3);
            p[1] = static_cast<uint8_t>(x ^ y);
            p[2] = static_cast<uint8_t>((x * y) >> 3);
            p[3] = 255;
        }
    struct Case {
        std::vector<std::string> settings;
        bool unchanged;
    };
    const Case cases[] = {
        {{}, true},
        {{"Censor Type=Pixelate", "Face Color Alpha=1", "Labels=on", "Lines=All", "Frame Shape=Ellipse"}, true},
        {{"Censor Type=Black Bar", "Box Fill=0.5"}, true},
        {{"Background=Dim"}, false},
        {{"Background=Graphics Only"}, false},
        {{"Censor=Outside Boxes"}, false},
    };
    CoverRenderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.open(W, H, error)) << error;
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& setting : c.settings)
            name += setting + "; ";
        FrameLook look;
        ASSERT_TRUE(readAnonymiseLook(c.settings, look, error)) << error;
        EXPECT_EQ(frameWithoutTargetsIsInput(look), c.unchanged) << name;
        std::vector<uint8_t> out;
        ASSERT_TRUE(renderer.render(input.data(), {}, look, 1.5f, out)) << name;
        if (c.unchanged) {
            EXPECT_TRUE(out == input) << name;
        }
    }
    // The check sees a change where there is one: the dimmed frame differs.
    FrameLook dim;
    ASSERT_TRUE(readAnonymiseLook({"Background=Dim"}, dim, error)) << error;
    std::vector<uint8_t> out;
    ASSERT_TRUE(renderer.render(input.data(), {}, dim, 0.0f, out));
    EXPECT_FALSE(out == input);
}

// Where the look leaves the rest of the frame as its input, the second pass draws and reads back only
// the tiles its boxes reach, over the decoded frame: every byte must be the whole drawing's, for
// every kind of look, with boxes overlapping, at the frame's edges and partly outside it.
TEST(AnonymiseDrawing, DrawingOnlyTheBoxTilesGivesTheWholeDrawing) {
    std::vector<uint8_t> input(static_cast<size_t>(W) * H * 4), other(input.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &input[(static_cast<size_t>(y) * W + x) * 4];
            p[0] = static_cast<uint8_t>(x * 5 + y * 3);
            p[1] = static_cast<uint8_t>(x ^ (y * 7));
            p[2] = static_cast<uint8_t>((x * y) >> 4);
            p[3] = 255;
        }
    for (size_t i = 0; i < other.size(); ++i)
        other[i] = static_cast<uint8_t>(255 - input[i]);
    const std::vector<CoverBox> crowd = {
        {1, 100.0f, 80.0f, 60.0f, 64.0f, true},   {2, 130.0f, 100.0f, 90.0f, 80.0f, false},
        {3, -20.0f, -15.0f, 50.0f, 45.0f, true},  {4, 600.0f, 320.0f, 70.0f, 60.0f, true},
        {5, 300.5f, 200.25f, 21.0f, 23.0f, true}, {6, 400.0f, 10.0f, 160.0f, 150.0f, true},
        {7, 620.0f, 100.0f, 40.0f, 40.0f, true},
    };
    std::vector<CoverBox> many;  // more than one draw takes: drawn in rounds, over the whole frame
    for (int i = 0; i < 60; ++i)
        many.push_back({i, 5.0f + 52.0f * (i % 12), 5.0f + 70.0f * (i / 12), 30.0f, 30.0f, true});
    struct Case {
        std::vector<std::string> settings;
        const std::vector<CoverBox>* boxes;
        bool boxTilesOnly;  // whether the look allows drawing only the box tiles
    };
    const Case cases[] = {
        {{}, &crowd, true},
        {{"Censor Amount=0.2"}, &crowd, true},
        {{"Censor Type=Pixelate"}, &crowd, true},
        {{"Censor Type=Hex Pixelate", "Frame Shape=Ellipse"}, &crowd, true},
        {{"Censor Type=Black Bar", "Padding=12"}, &crowd, true},
        {{"Censor Type=Zoom", "Frame Shape=Star 5"}, &crowd, true},
        {{"Censor Type=Motion", "Corner Round=0.5"}, &crowd, true},
        {{"Face Color Alpha=1", "Labels=on", "Box Fill=0.4", "Style=Dashed", "Thickness=6"}, &crowd, true},
        {{"Censor=Off", "Face Color Alpha=0.7", "Style=Tracker"}, &crowd, true},
        {{"Face Color Alpha=1", "Lines=All"}, &crowd, false},
        {{"Background=Dim"}, &crowd, false},
        {{"Censor=Outside Boxes"}, &crowd, false},
        {{}, &many, true},
    };
    CoverRenderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.open(W, H, error)) << error;
    for (const Case& c : cases) {
        std::string name = std::to_string(c.boxes->size()) + " boxes; ";
        for (const std::string& setting : c.settings)
            name += setting + "; ";
        FrameLook look;
        ASSERT_TRUE(readAnonymiseLook(c.settings, look, error)) << error;
        EXPECT_EQ(frameOutsideBoxTilesIsInput(look), c.boxTilesOnly) << name;
        std::vector<uint8_t> whole, scratch;
        ASSERT_TRUE(renderer.render(input.data(), *c.boxes, look, 2.5f, whole, FrameArea::Whole)) << name;
        // Another picture drawn in between leaves the targets holding nothing of this frame.
        ASSERT_TRUE(renderer.render(other.data(), {{9, 0.0f, 0.0f, 640.0f, 360.0f, true}}, look, 0.0f, scratch,
                                    FrameArea::Whole));
        std::vector<uint8_t> inPlace = input;
        ASSERT_TRUE(renderer.render(inPlace.data(), *c.boxes, look, 2.5f, inPlace)) << name;
        EXPECT_TRUE(inPlace == whole) << name << "drawn in the input's buffer";
        std::vector<uint8_t> apart(input.size(), 77);
        ASSERT_TRUE(renderer.render(input.data(), *c.boxes, look, 2.5f, apart)) << name;
        EXPECT_TRUE(apart == whole) << name << "drawn into another buffer";
        EXPECT_FALSE(whole == input) << name << "the boxes change the frame";
    }
}

}  // namespace
