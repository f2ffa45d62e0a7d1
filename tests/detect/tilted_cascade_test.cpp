#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "detect/cascade_bytes.h"
#include "detect/face_cascade.h"
#include "detect/tilted_cascade.h"
#include "tests/detect/test_cascades.h"

namespace {

// One test: the sample right of the centre against the one left of it.
std::vector<uint8_t> rightBrighterThanLeft() {
    return testcascade::build(1, {testcascade::Tree{{testcascade::Node{0, -60, 0, 60}}, {-1.0f, 1.0f}, 0.0f}});
}

enum Direction { Right, Left, Down, Up };

// A picture whose grey level grows towards one side.
std::vector<uint8_t> ramp(Direction towards) {
    std::vector<uint8_t> pixels(64 * 64);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) {
            const int along[] = {c, 63 - c, r, 63 - r};
            pixels[r * 64 + c] = static_cast<uint8_t>(3 * along[towards]);
        }
    return pixels;
}

}  // namespace

TEST(TiltCascade, TurnsTheSamplesClockwiseAndShrinksThemIntoTheWindow) {
    const std::vector<uint8_t> upright = rightBrighterThanLeft();
    const TiltedCascade quarter = tiltCascade(testcascade::view(upright), 90.0f);
    // Turned a quarter clockwise, right becomes down: it accepts a picture brightening downwards.
    auto accepts = [](const FaceCascade* cascade, Direction towards) {
        float score = 0.0f;
        return evaluateWindow(cascade, &score, 32, 32, 40, ramp(towards).data(), 64, 64, 64) == 1;
    };
    EXPECT_TRUE(accepts(testcascade::view(upright), Right));
    EXPECT_FALSE(accepts(testcascade::view(upright), Left));
    EXPECT_TRUE(accepts(quarter.cascade(), Down));
    EXPECT_FALSE(accepts(quarter.cascade(), Up));

    // Turned offsets must reach no farther than the corner of the byte square allows.
    const TiltedCascade tilted = tiltCascade(builtInFaceCascade(), 20.0f);
    const float angle = 20.0f * 3.14159265f / 180.0f;
    EXPECT_NEAR(tilted.shrink, 1.0f / (std::cos(angle) + std::sin(angle)), 1e-5f);
    EXPECT_EQ(tiltCascade(builtInFaceCascade(), 0.0f).shrink, 1.0f);
    ASSERT_EQ(tilted.bytes.size(), builtInFaceCascadeSize());
    EXPECT_TRUE(cascadeLayoutValid(tilted.cascade(), tilted.bytes.size()));
    // Leaves and thresholds stay; a node's offsets turn about the centre, keeping their distance.
    const auto* original = reinterpret_cast<const uint8_t*>(builtInFaceCascade());
    const CascadeLayout layout = cascadeLayout(builtInFaceCascade());
    for (int32_t t = 0; t < layout.treeCount; ++t) {
        const size_t tree = 16 + t * layout.treeBytes, leaves = tree + 4 * layout.nodesPerTree;
        EXPECT_EQ(std::memcmp(original + leaves, tilted.bytes.data() + leaves, layout.treeBytes - 4 * layout.nodesPerTree), 0);
        for (int32_t j = 0; j < 4 * layout.nodesPerTree; j += 2) {
            const auto* a = reinterpret_cast<const int8_t*>(original + tree + j);
            const auto* b = reinterpret_cast<const int8_t*>(tilted.bytes.data() + tree + j);
            EXPECT_NEAR(std::hypot(b[0], b[1]), tilted.shrink * std::hypot(a[0], a[1]), 0.75f);
        }
    }
}
