/*
 * Checks the face cascade built into the program, and the layout check that guards cascade data,
 * against the byte format the trainer writes. The built-in data is copied into a byte vector so
 * that the trainer's helpers can read its thresholds and leaves, while the detector's own
 * functions look at the same bytes through the original pointer. The last test builds tiny
 * cascades to try sizes and depths the built-in one does not have.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cascade_bytes.h"
#include "detect/face_cascade.h"

namespace {
std::vector<uint8_t> builtInBytes() {
    const auto* p = reinterpret_cast<const uint8_t*>(builtInFaceCascade());
    return std::vector<uint8_t>(p, p + builtInFaceCascadeSize());
}
}  // namespace

TEST(BuiltInCascade, HasTheShippedLayout) {
    const auto bytes = builtInBytes();
    // A 16-byte header and 468 trees of 512 bytes make 239632. A tree of depth 6 holds 63 nodes of
    // 4 bytes, 64 float leaves and a float threshold: 252 + 256 + 4 = 512.
    ASSERT_EQ(bytes.size(), 239632u);
    EXPECT_TRUE(cascadeLayoutValid(builtInFaceCascade(), builtInFaceCascadeSize()));
    int32_t version;
    std::memcpy(&version, bytes.data(), 4);
    EXPECT_EQ(version, 3);
    EXPECT_EQ(static_cast<int8_t>(bytes[4]), -127);
    EXPECT_EQ(static_cast<int8_t>(bytes[5]), 127);
    EXPECT_EQ(static_cast<int8_t>(bytes[6]), -127);
    EXPECT_EQ(static_cast<int8_t>(bytes[7]), 127);
    EXPECT_EQ(cascadeTreeDepth(builtInFaceCascade()), 6);
    EXPECT_EQ(cascadeTreeCount(builtInFaceCascade()), 468);
}

TEST(BuiltInCascade, OnlyStageEndsReject) {
    const auto bytes = builtInBytes();
    const std::vector<int32_t> stageEnds{1,   2,   3,   4,   6,   9,   13,  18,  28,  48,  68,  88,
                                         108, 128, 148, 178, 208, 238, 268, 308, 348, 388, 428, 468};
    size_t nextStage = 0;
    for (int32_t t = 0; t < 468; ++t) {
        // Stage ends count trees from 1 while t counts from 0, hence t + 1.
        const bool endsStage = nextStage < stageEnds.size() && stageEnds[nextStage] == t + 1;
        if (endsStage) {
            ++nextStage;
            EXPECT_GT(treeThreshold(bytes, t), kNoRejection) << "tree " << t + 1;
        } else {
            EXPECT_EQ(treeThreshold(bytes, t), kNoRejection) << "tree " << t + 1;
        }
        for (int32_t leaf = 0; leaf < 64; ++leaf) {
            const float v = treeLeafValue(bytes, t, leaf);
            EXPECT_TRUE(v >= -1.0f && v <= 1.0f) << "tree " << t + 1 << " leaf " << leaf;
        }
    }
}

TEST(CascadeLayout, SizeMustMatchTheHeader) {
    std::vector<uint8_t> cascade = emptyCascade(6);
    FittedTree tree{std::vector<int8_t>(63 * 4, 0), std::vector<float>(64, 0.0f)};
    appendTree(cascade, tree, -1.0f);
    const auto* c = asCascade(cascade);
    struct Case {
        size_t bytes;
        bool valid;
    };
    // One tree makes 16 + 512 = 528 bytes, so 527 and 529 are refused. At 16 the header is
    // complete but its tree is absent; at 15 the header itself is cut short.
    for (const Case& k : {Case{cascade.size(), true}, Case{cascade.size() - 1, false}, Case{cascade.size() + 1, false},
                          Case{16, false}, Case{15, false}})
        EXPECT_EQ(cascadeLayoutValid(c, k.bytes), k.valid) << k.bytes << " bytes";

    // Depth 0 is refused although the size comes from the same builder, whereas a cascade with no
    // trees is valid.
    std::vector<uint8_t> shallow = emptyCascade(0);
    EXPECT_FALSE(cascadeLayoutValid(asCascade(shallow), shallow.size()));
    std::vector<uint8_t> none = emptyCascade(6);
    EXPECT_TRUE(cascadeLayoutValid(asCascade(none), none.size()));
}
