// Labels are read back from the rendered plate: each 4 x 6 glyph is decoded from the cell pixels.
#include <string>

#include "tests/render/composite_fixture.h"

namespace {

// The font's glyphs and the characters they show, independent of the shader's copy.
const struct {
    int bits;
    char shows;
} font[] = {
    {0x69BD96, '0'}, {0x4C444E, '1'}, {0xE1688F, '2'}, {0xE1611E, '3'}, {0x99F111, '4'}, {0xF8E11E, '5'},
    {0x68E996, '6'}, {0xF12444, '7'}, {0x696996, '8'}, {0x699716, '9'}, {0xE44444, 'T'}, {0xE9EA99, 'R'},
    {0x699F99, 'A'}, {0x788887, 'C'}, {0x9ACA99, 'K'}, {0xE4444E, 'I'}, {0xE9999E, 'D'}, {0x996699, 'X'},
    {0x996444, 'Y'}, {0x644446, '['}, {0x622226, ']'}, {0x040040, ':'}, {0x000000, ' '},
};

constexpr int plateCells = 137;

struct Plate {
    float loX, loY;  // lower-left corner in output pixels
    float cell;      // pixels per cell
};

// The plate of a box laid out with zero padding.
Plate plateOf(const TestBox& box, float thickness, float cell) {
    return {box.x0 - thickness / 2, box.y1 + thickness / 2, cell};
}

class LabelTest : public CompositeTest {
protected:
    void SetUp() override {
        CompositeTest::SetUp();
        look.labels = true;
        look.thickness = 2.0f;
    }

    // True when the cell shows a glyph pixel (near black) rather than the plate colour (red faces,
    // green bodies).
    static bool cellOn(const Image& image, const Plate& plate, int cx, int cy) {
        const int x = static_cast<int>(std::floor(plate.loX + (cx + 0.5f) * plate.cell));
        const int y = static_cast<int>(std::floor(plate.loY + (cy + 0.5f) * plate.cell));
        const Rgba p = image.at(x, y);
        EXPECT_TRUE(near(p, red, 0) || near(p, green, 0) || near(p, Rgba{10, 10, 10, 255}, 1)) << "cell " << cx << "," << cy << " " << p;
        return p.r < 128 && p.g < 128;
    }
    static bool cellVisible(const Image& image, const Plate& plate, int cx, int cy) {
        const float x = plate.loX + (cx + 0.5f) * plate.cell, y = plate.loY + (cy + 0.5f) * plate.cell;
        return x >= 0 && y >= 0 && x < image.width && y < image.height;
    }

    // Character k decoded from its 4 x 6 cells: '?' for an unknown pattern, '#' when off the output.
    static char decode(const Image& image, const Plate& plate, int k) {
        int bits = 0;
        for (int row = 0; row < 6; ++row)
            for (int column = 0; column < 4; ++column) {
                const int cx = 1 + 5 * k + column, cy = 6 - row;
                if (!cellVisible(image, plate, cx, cy))
                    return '#';
                if (cellOn(image, plate, cx, cy))
                    bits |= 1 << (23 - (row * 4 + column));
            }
        for (const auto& glyph : font)
            if (glyph.bits == bits)
                return glyph.shows;
        return '?';
    }
    static std::string decodeLabel(const Image& image, const Plate& plate) {
        std::string text;
        for (int k = 0; k < 27; ++k)
            text += decode(image, plate, k);
        return text;
    }
};

TEST_F(LabelTest, ReadsIdAndCentreFromTheTopLeft) {
    // Centre (100, 50) from the top-left of a 640 x 360 output is (100, 310) from the bottom-left.
    const TestBox box{70, 290, 130, 330, 7, 0};
    const Image image = render({box}, 640, 360);
    const Plate plate = plateOf(box, 2.0f, 2.0f);
    EXPECT_EQ(decodeLabel(image, plate), "TRACK ID[007] X:0100 Y:0050");
}

TEST_F(LabelTest, PlateMarginsAndSpacingStayEmpty) {
    const TestBox box{70, 290, 130, 330, 7, 0};
    const Image image = render({box}, 640, 360);
    const Plate plate = plateOf(box, 2.0f, 2.0f);
    for (int cx = 0; cx < plateCells; ++cx) {
        EXPECT_FALSE(cellOn(image, plate, cx, 0)) << cx;
        EXPECT_FALSE(cellOn(image, plate, cx, 7)) << cx;
    }
    for (int cy = 0; cy < 8; ++cy) {
        EXPECT_FALSE(cellOn(image, plate, 0, cy));
        for (int k = 0; k < 27; ++k)
            EXPECT_FALSE(cellOn(image, plate, 5 + 5 * k, cy)) << k;
    }
    // Just outside the plate the picture shows.
    const int right = static_cast<int>(plate.loX + plateCells * plate.cell);
    EXPECT_PRED3(near, image.at(right, 300 + 40), inputAt(right + 0.5f, 340.5f, 640, 360), 2);
    EXPECT_PRED3(near, image.at(100, 348), inputAt(100.5f, 348.5f, 640, 360), 2);
}

TEST_F(LabelTest, CellSizeFollowsLabelSize) {
    look.labelSize = 2.0f;  // floor(1.6 * 2 + 0.5) = 3 pixels per cell
    const TestBox box{70, 250, 130, 290, 42, 1};
    const Image image = render({box}, 640, 360);
    const Plate plate = plateOf(box, 2.0f, 3.0f);
    EXPECT_EQ(decodeLabel(image, plate).substr(0, 13), "TRACK ID[042]");
}

TEST_F(LabelTest, WideValuesShowTheirLastDigits) {
    // Centre x 10100: only the last four digits fit.
    const TestBox box{10040, 50, 10160, 110, 999, 0};
    FrameValues frame = frameFor(10400, 160);
    const Image image = renderFrame({box}, frame);
    const Plate plate = plateOf(box, 2.0f, 2.0f);
    EXPECT_EQ(decodeLabel(image, plate), "TRACK ID[999] X:0100 Y:0080");
}

TEST_F(LabelTest, ACentreLeftOfTheOutputShowsZeros) {
    // Centre x = -20: the plate starts off the output; the visible characters read X:0000.
    const TestBox box{-120, 290, 80, 330, 7, 0};
    const Image image = render({box}, 640, 360);
    const Plate plate = plateOf(box, 2.0f, 2.0f);
    EXPECT_EQ(decodeLabel(image, plate), "############] X:0000 Y:0050");
}

}  // namespace
