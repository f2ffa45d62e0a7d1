// A photograph's EXIF orientation, read from JPEG bytes that may be damaged, and the picture turned
// the way viewers show it; the headless host reads a phone's photograph upright.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "tests/ffgl_host/host_test_fixture.h"
#include "tests/support/exif_bytes.h"
#include "tools/common/picture_orientation.h"

namespace {

using exifbytes::Entry;

// The start of a JPEG file and its first picture segment, enough for the orientation search.
const std::vector<uint8_t> kJpegStart = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F',
                                         0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22};

// The bytes in a heap block of exactly their size, so that a read past them is an AddressSanitizer report.
PictureOrientation orientationOf(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    return jpegOrientation(exact.get(), bytes.size());
}

std::vector<uint8_t> exifPayload(const std::vector<uint8_t>& tiff) {
    std::vector<uint8_t> payload{'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return payload;
}

TEST(PictureOrientation, EveryValueIsReadInEitherByteOrder) {
    for (bool bigEndian : {false, true})
        for (uint16_t value = 1; value <= 8; ++value)
            EXPECT_EQ(orientationOf(exifbytes::withSegment(kJpegStart, exifbytes::orientationSegment(value, bigEndian))),
                      static_cast<PictureOrientation>(value))
                << value << (bigEndian ? " big-endian" : " little-endian");
}

TEST(PictureOrientation, DamagedOrMissingBlocksLeaveThePictureAsStored) {
    const std::vector<uint8_t> good = exifbytes::orientationSegment(6);
    auto jpegWith = [&](const std::vector<uint8_t>& segment) { return exifbytes::withSegment(kJpegStart, segment); };
    std::vector<uint8_t> overlong = good;
    overlong[2] = 0x7F;  // the segment says it is longer than the file
    std::vector<uint8_t> farDirectory = exifPayload(exifbytes::tiffBlock({{0x0112, 3, 1, 6}}));
    farDirectory[6 + 4] = 0xF0;  // the first directory's offset lies beyond the block
    std::vector<uint8_t> manyEntries = exifPayload(exifbytes::tiffBlock({{0x010F, 2, 1, 0}, {0x0112, 3, 1, 6}}));
    manyEntries[6 + 8] = 0xFF;  // 255 entries said, 2 there: the orientation entry is still found, nothing past
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        PictureOrientation expected;
    };
    const std::vector<Case> cases = {
        {"no bytes", {}, PictureOrientation::Upright},
        {"a PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, PictureOrientation::Upright},
        {"a JPEG without EXIF", kJpegStart, PictureOrientation::Upright},
        {"value 0", jpegWith(exifbytes::orientationSegment(0)), PictureOrientation::Upright},
        {"value 9", jpegWith(exifbytes::orientationSegment(9)), PictureOrientation::Upright},
        {"a long instead of a short",
         jpegWith(exifbytes::app1Segment(exifPayload(exifbytes::tiffBlock({{0x0112, 4, 1, 6}})))),
         PictureOrientation::Upright},
        {"no TIFF byte order", jpegWith(exifbytes::app1Segment({'E', 'x', 'i', 'f', 0, 0, 'X', 'X', 42, 0, 8, 0, 0, 0})),
         PictureOrientation::Upright},
        {"a segment longer than the file", jpegWith(overlong), PictureOrientation::Upright},
        {"a directory beyond the block", jpegWith(exifbytes::app1Segment(farDirectory)), PictureOrientation::Upright},
        {"more entries said than there are", jpegWith(exifbytes::app1Segment(manyEntries)),
         PictureOrientation::QuarterRight},
        {"EXIF after the picture data", [&] {
             std::vector<uint8_t> b = kJpegStart;
             b.insert(b.end(), good.begin(), good.end());
             return b;
         }(),
         PictureOrientation::Upright},
        {"another APP1 block (XMP) first",
         jpegWith([&] {
             std::vector<uint8_t> b = exifbytes::app1Segment({'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0});
             b.insert(b.end(), good.begin(), good.end());
             return b;
         }()),
         PictureOrientation::QuarterRight},
        {"fill bytes before a marker", jpegWith([&] {
             std::vector<uint8_t> b{0xFF, 0xFF};
             b.insert(b.end(), good.begin(), good.end());
             return b;
         }()),
         PictureOrientation::QuarterRight},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orientationOf(c.bytes), c.expected) << c.name;
    // Every cut of a whole file: the orientation or none, and never a byte read past the cut.
    const std::vector<uint8_t> whole = jpegWith(good);
    for (size_t n = 0; n <= whole.size(); ++n) {
        const PictureOrientation o = orientationOf(std::vector<uint8_t>(whole.begin(), whole.begin() + n));
        EXPECT_TRUE(o == PictureOrientation::Upright || (o == PictureOrientation::QuarterRight && n >= 2 + good.size()))
            << "cut at " << n;
    }
}

// A stored 3 x 2 picture, pixels a to f, shown as each orientation says (EXIF's definitions).
TEST(PictureOrientation, EachOrientationShowsThePictureAsViewersDo) {
    const std::vector<uint8_t> stored = {'a', 0, 0, 0, 'b', 0, 0, 0, 'c', 0, 0, 0,
                                         'd', 0, 0, 0, 'e', 0, 0, 0, 'f', 0, 0, 0};
    struct Case {
        PictureOrientation orientation;
        const char* shown;  // rows top-down, separated by '/'
    };
    const Case cases[] = {
        {PictureOrientation::Upright, "abc/def"},         {PictureOrientation::Mirrored, "cba/fed"},
        {PictureOrientation::HalfTurn, "fed/cba"},        {PictureOrientation::Flipped, "def/abc"},
        {PictureOrientation::MirroredQuarterLeft, "ad/be/cf"}, {PictureOrientation::QuarterRight, "da/eb/fc"},
        {PictureOrientation::MirroredQuarterRight, "fc/eb/da"}, {PictureOrientation::QuarterLeft, "cf/be/ad"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> shown;
        showUpright(stored.data(), 3, 2, c.orientation, shown);
        const int width = swapsSides(c.orientation) ? 2 : 3;
        std::string text;
        for (size_t i = 0; i < shown.size(); i += 4)
            text += std::string(i > 0 && (i / 4) % width == 0 ? "/" : "") + static_cast<char>(shown[i]);
        EXPECT_EQ(text, c.shown) << "orientation " << static_cast<int>(c.orientation);
    }
}

// Mean difference of the red channel over rows [y0, y1) between two pictures of the same width.
double meanDifference(const imageio::Image& a, const imageio::Image& b, int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < a.width; ++x)
            sum += std::abs(a.rgba[(size_t(y) * a.width + x) * 4] - b.rgba[(size_t(y) * b.width + x) * 4]);
    return sum / (static_cast<double>(y1 - y0) * a.width);
}

class HostPhoneTest : public HostTest {};

// A phone's portrait photograph, stored turned or mirrored: the host hands the plugin the picture
// the way it is shown, where the face is upright and found, and writes it so. (The longer hold lets
// a sanitizer build on a busy machine find the face before the output settles.)
TEST_F(HostPhoneTest, APhonePhotographIsReadUpright) {
    const imageio::Image portrait = loadPicture(portraitPhoto(folder()));
    for (int orientation : {3, 6, 7}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::string out = folder() + "/out_" + std::to_string(orientation) + ".png";
        const ToolRun run = runTool({hostPath(), sentinexPluginPath(), "-i", phonePhoto(folder(), orientation), "-o",
                                     out, "--set", "Censor=Inside Boxes", "--set", "Censor Type=Black Bar", "--set",
                                     "Min Face Size=0", "--hold", "5"});
        ASSERT_EQ(run.status, 0) << run.err;
        const imageio::Image censored = loadPicture(out);
        ASSERT_EQ(censored.width, 400);
        ASSERT_EQ(censored.height, 512);
        EXPECT_EQ(blackPixels(censored, 200, 100, 250, 150), 50 * 50) << "the face is not under the bar";
        // Below the face the picture is the portrait's, up to the JPEG's loss; turned it would not be.
        EXPECT_LT(meanDifference(censored, portrait, 300, 512), 6.0);
    }
}

}  // namespace
