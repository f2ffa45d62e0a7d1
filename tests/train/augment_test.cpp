#include <gtest/gtest.h>

#include <vector>

#include "augment.h"
#include "random.h"

namespace {
// A flat crop, so anything drawn shows; geometry and photometry off, so a window is the crop seen straight.
struct FlatCrop {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(96 * 96, 150);
    FaceCrop view() const { return FaceCrop{pixels.data(), 96, 48.0f, 48.0f, 36.0f, 0, 0, 96, 96}; }
};

AugmentOptions straight(double glassesShare) {
    AugmentOptions o;
    o.minWindow = o.maxWindow = 72;
    o.maxRotationDegrees = o.scaleJitter = o.shiftJitter = 0;
    o.photometric = false;
    o.glassesShare = glassesShare;
    return o;
}

// A pixel of the window at (x, y) in face-box units from the box centre.
uint8_t at(const PositiveWindow& w, double x, double y) {
    const int32_t r = w.row + static_cast<int32_t>(y * w.size), c = w.col + static_cast<int32_t>(x * w.size);
    return w.patch.pixels[r * w.patch.cols + c];
}
}  // namespace

TEST(Augment, GlassesAreDrawnAcrossTheEyesAndNowhereBelowThem) {
    const FlatCrop crop;
    int tinted = 0, clear = 0, bridged = 0;
    for (uint64_t key = 0; key < 40; ++key) {
        const PositiveWindow w = renderPositive(crop.view(), key, straight(1.0));
        // Lower half of the face (nose, mouth, chin): untouched.
        for (int32_t r = w.row + w.size / 8; r < w.patch.rows; ++r)
            for (int32_t c = 0; c < w.patch.cols; ++c)
                ASSERT_EQ(w.patch.pixels[r * w.patch.cols + c], 150) << "key " << key;
        // Each eye is behind a lens: both dark or both clear, and rims show round them.
        const uint8_t left = at(w, -0.23, -0.22), right = at(w, 0.23, -0.22);
        EXPECT_EQ(left < 150, right < 150) << "key " << key;
        (left < 150 ? tinted : clear) += 1;
        int changed = 0;
        for (uint8_t v : w.patch.pixels)
            changed += v != 150;
        EXPECT_GT(changed, 20) << "key " << key;
        // A bridge joins the lenses (a thin one may fall between pixel centres of the window).
        bool bridge = false;
        for (double y = -0.35; y < -0.1; y += 0.005)
            bridge |= at(w, 0.0, y) != 150;
        bridged += bridge;
    }
    EXPECT_GT(tinted, 5);
    EXPECT_GT(clear, 5);
    EXPECT_GT(bridged, 30);
}

TEST(Augment, WindowsWithoutGlassesAreTheOnesDrawnWithoutTheOption) {
    const FlatCrop crop;
    int drawn = 0;
    for (uint64_t key = 0; key < 200; ++key) {
        AugmentOptions with = straight(0.25), without = straight(0.0);
        with.photometric = without.photometric = true;  // the photometric draws must not shift either
        const PositiveWindow a = renderPositive(crop.view(), key, with), b = renderPositive(crop.view(), key, without);
        ASSERT_EQ(a.size, b.size);
        drawn += a.patch.pixels != b.patch.pixels;
    }
    EXPECT_GT(drawn, 25);
    EXPECT_LT(drawn, 75);
}
