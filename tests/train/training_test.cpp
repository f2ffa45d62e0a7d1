/*
 * Trains small cascades on synthetic faces and textures and checks them with the detector's own
 * evaluateWindow. Most tests take the shared data set, run trainCascade with the small options and
 * compare either whole byte vectors or scores window by window. Those comparisons are exact, so
 * training has to be repeatable and the trainer and detector have to add up leaves identically.
 * The remaining tests build tiny pictures or cascades by hand to pin down variant order, byte
 * layout and scaling.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "boost_trainer.h"
#include "cascade_bytes.h"
#include "detect/face_cascade.h"
#include "synthetic_data.h"
#include "tests/support/temp_folder.h"

namespace {
TrainerOptions smallRun() {
    TrainerOptions o;
    o.seed = 11;
    // Stages end after these tree counts, giving four stages of 1, 1, 2 and 3 trees.
    o.stageEnds = {1, 2, 4, 7};
    o.testsPerNode = 128;
    o.negativeQuota = 400;
    o.stageTruePositiveRate = 0.99;
    o.threads = 2;
    return o;
}

// Built once, on the first call, and then shared read-only. Being static, it also keeps the pixels
// behind its samples alive until the program ends.
const SyntheticSet& syntheticSet() {
    static const SyntheticSet set = makeSyntheticSet(400, 6);
    return set;
}

// A result above 0 means accepted. An empty list gives 0 rather than a division by zero.
double acceptedShare(const std::vector<uint8_t>& cascade, const std::vector<Sample>& samples) {
    int accepted = 0;
    for (const auto& s : samples) {
        float score = 0;
        accepted += evaluateWindow(asCascade(cascade), &score, s.row, s.col, s.size, s.pixels, s.rows, s.cols,
                                   s.stride) > 0;
    }
    return samples.empty() ? 0.0 : static_cast<double>(accepted) / samples.size();
}

// Lists the windows a scan with default settings would visit. The samples point at pixels, so the
// pool must outlive the returned list; the loop takes images by reference for the same reason.
std::vector<Sample> everyScanWindow(const NegativePool& pool) {
    std::vector<Sample> samples;
    for (const auto& image : pool.images)
        for (const auto& scale : scanScales(image.rows, image.cols, ScanSettings{}))
            for (float r : scale.rows)
                for (float c : scale.cols)
                    samples.push_back(sampleOf(image, static_cast<int32_t>(r), static_cast<int32_t>(c),
                                               static_cast<int32_t>(scale.size)));
    return samples;
}

}  // namespace

TEST(Training, SmallRunSeparatesFacesFromTextures) {
    const auto& set = syntheticSet();
    const auto cascade = trainCascade(set.samples, set.pool, smallRun());

    ASSERT_EQ(cascadeTreeCount(asCascade(cascade)), 7);
    ASSERT_EQ(cascade.size(), 16u + 7u * 512u);
    // Four stages that each keep 0.99 of the faces leave about 0.99^4 = 0.96, so 0.9 allows some
    // slack.
    EXPECT_GE(acceptedShare(cascade, set.samples), 0.9);
    EXPECT_LE(acceptedShare(cascade, everyScanWindow(set.pool)), 0.02);
    for (int32_t t = 0; t < 7; ++t) {
        // Counted from 0, the stage ends 1, 2, 4 and 7 are trees 0, 1, 3 and 6.
        const bool endsStage = t == 0 || t == 1 || t == 3 || t == 6;
        if (!endsStage) {
            EXPECT_EQ(treeThreshold(cascade, t), kNoRejection) << "tree " << t;
        }
        for (int32_t leaf = 0; leaf < 64; ++leaf) {
            EXPECT_GE(treeLeafValue(cascade, t, leaf), -1.0f);
            EXPECT_LE(treeLeafValue(cascade, t, leaf), 1.0f);
        }
    }
}

TEST(Training, ResumingFromCheckpointGivesTheSameCascade) {
    const auto& set = syntheticSet();
    const auto whole = trainCascade(set.samples, set.pool, smallRun());

    const TempFolder checkpoints("train_resume");
    TrainerOptions first = smallRun();
    first.checkpointDir = checkpoints.path();
    // Two stages end at tree 2, so the run stops there with its checkpoint in the folder, which
    // has to exist until the second run has read it.
    first.stopAfterStages = 2;
    const auto partial = trainCascade(set.samples, set.pool, first);
    ASSERT_EQ(cascadeTreeCount(asCascade(partial)), 2);

    TrainerOptions second = smallRun();
    second.checkpointDir = first.checkpointDir;
    second.resume = true;
    // Compares every byte, so any state the checkpoint failed to restore and that affects later
    // trees would show.
    EXPECT_EQ(trainCascade(set.samples, set.pool, second), whole);
}

TEST(Training, ThreadCountDoesNotChangeTheCascade) {
    const auto& set = syntheticSet();
    TrainerOptions one = smallRun();
    one.threads = 1;
    // One thread against the two of smallRun: the result must not depend on how work is split or
    // in which order it finishes.
    EXPECT_EQ(trainCascade(set.samples, set.pool, one), trainCascade(set.samples, set.pool, smallRun()));
}

TEST(Training, TrainerReadsWindowsExactlyAsTheDetector) {
    const auto& set = syntheticSet();
    const auto cascade = trainCascade(set.samples, set.pool, smallRun());
    std::vector<Sample> windows = everyScanWindow(set.pool);
    windows.insert(windows.end(), set.samples.begin(), set.samples.end());
    // The last tree ends the last stage, so this is a real threshold and not kNoRejection.
    const float lastThreshold = treeThreshold(cascade, cascadeTreeCount(asCascade(cascade)) - 1);
    for (const auto& s : windows) {
        float trainerSum = 0, detectorScore = 0;
        const bool accepted = cascadeAccepts(cascade, s, trainerSum);
        const int result =
            evaluateWindow(asCascade(cascade), &detectorScore, s.row, s.col, s.size, s.pixels, s.rows, s.cols, s.stride);
        ASSERT_EQ(accepted, result > 0);
        // The detector reports an accepted window's score relative to the last threshold, but a
        // rejected one's plain sum. With a sum of 1.5 and a last threshold of 0.25 it returns
        // 1.25. Exact equality also requires both sides to add the leaves in the same order.
        ASSERT_EQ(accepted ? trainerSum - lastThreshold : trainerSum, detectorScore);
    }
}

TEST(NegativeMining, CutWindowsEvaluateLikeTheWholePicture) {
    const auto& set = syntheticSet();
    const auto cascade = trainCascade(set.samples, set.pool, smallRun());
    for (int64_t variant = 0; variant < set.pool.variantCount(); ++variant) {
        const GreyImage image = makeVariant(set.pool, variant);
        for (const auto& scale : scanScales(image.rows, image.cols, ScanSettings{}))
            for (float r : scale.rows)
                for (float c : scale.cols) {
                    // Scan positions are floats, so they are truncated once here, and both
                    // evaluations work from the same whole-pixel window.
                    const WindowRef ref{variant, static_cast<int32_t>(r), static_cast<int32_t>(c),
                                        static_cast<int32_t>(scale.size)};
                    const NegativeWindow w = cutWindow(image, ref);
                    float whole = 0, cut = 0;
                    const int a = evaluateWindow(asCascade(cascade), &whole, ref.row, ref.col, ref.size,
                                                 image.pixels.data(), image.rows, image.cols, image.cols);
                    // The cut window has its own row and column inside the crop but keeps its
                    // size. Pixel reads must therefore land on the same values, including those
                    // beyond the picture's edge.
                    const int b = evaluateWindow(asCascade(cascade), &cut, w.row, w.col, ref.size,
                                                 w.crop.pixels.data(), w.crop.rows, w.crop.cols, w.crop.cols);
                    ASSERT_EQ(a, b);
                    ASSERT_EQ(whole, cut);
                }
    }
}

TEST(NegativeMining, VariantsAreTheEightOrientations) {
    NegativePool pool;
    pool.gammas = {1.0f};
    GreyImage image;
    image.rows = 2;
    image.cols = 3;
    // Six different values make all eight orientations distinct. Even variants are v / 2 clockwise
    // quarter turns, and each odd one is the variant before it mirrored: variant 2 has the rows 4
    // 1, 5 2, 6 3 and variant 3 has 1 4, 2 5, 3 6.
    image.pixels = {1, 2, 3, 4, 5, 6};
    pool.images.push_back(image);
    // Each variant as rows of its pixels: identity, mirror, and the quarter turns of both.
    const std::vector<std::vector<uint8_t>> expected = {
        {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}, {4, 1, 5, 2, 6, 3}, {1, 4, 2, 5, 3, 6},
        {6, 5, 4, 3, 2, 1}, {4, 5, 6, 1, 2, 3}, {3, 6, 2, 5, 1, 4}, {6, 3, 5, 2, 4, 1}};
    for (int64_t v = 0; v < 8; ++v)
        EXPECT_EQ(makeVariant(pool, v).pixels, expected[v]) << "variant " << v;
}

TEST(CascadeBytes, LayoutMatchesTheDetectorsFormat) {
    std::vector<uint8_t> cascade = emptyCascade(6);
    FittedTree tree;
    tree.nodes.assign(63 * 4, 0);
    tree.nodes[0] = -17;
    tree.leaves.assign(64, 0.25f);
    appendTree(cascade, tree, kNoRejection);
    appendTree(cascade, tree, -0.5f);
    ASSERT_EQ(cascade.size(), 16u + 2u * 512u);
    EXPECT_EQ(cascadeTreeDepth(asCascade(cascade)), 6);
    EXPECT_EQ(cascadeTreeCount(asCascade(cascade)), 2);
    EXPECT_EQ(cascade[0], 3);
    EXPECT_EQ(static_cast<int8_t>(cascade[4]), -127);
    EXPECT_EQ(static_cast<int8_t>(cascade[5]), 127);
    // This is the first node byte of the second tree, so it confirms both the header size and the
    // 512-byte step between trees.
    EXPECT_EQ(static_cast<int8_t>(cascade[16 + 512]), -17);
    EXPECT_EQ(treeThreshold(cascade, 0), kNoRejection);
    EXPECT_EQ(treeThreshold(cascade, 1), -0.5f);

    // Scaling keeps every decision (and the never-rejecting thresholds) and scales the score.
    std::vector<uint8_t> scaled = cascade;
    scaleCascade(scaled, 2.0f);
    EXPECT_EQ(treeThreshold(scaled, 0), kNoRejection);
    EXPECT_EQ(treeThreshold(scaled, 1), -1.0f);
    EXPECT_EQ(treeLeafValue(scaled, 1, 5), 0.5f);
    const uint8_t pixels[16 * 16] = {};
    float score = 0, scaledScore = 0;
    // Every leaf holds 0.25, so the pixels do not matter: two trees sum to 0.5, and less the last
    // threshold of -0.5 the score is 1.0. Scaled by 2 it is 1.0 + 1.0 = 2.0.
    ASSERT_EQ(evaluateWindow(asCascade(cascade), &score, 8, 8, 14, pixels, 16, 16, 16), 1);
    ASSERT_EQ(evaluateWindow(asCascade(scaled), &scaledScore, 8, 8, 14, pixels, 16, 16, 16), 1);
    EXPECT_EQ(scaledScore, 2.0f * score);
}

TEST(Training, LateStageOptionsLeaveTheEarlyStagesAlone) {
    const auto& set = syntheticSet();
    TrainerOptions balanced = smallRun();
    // Two rates make the first two stages the early ones.
    balanced.earlyTruePositiveRates = {0.99, 0.99};
    const auto plain = trainCascade(set.samples, set.pool, balanced);
    struct Case {
        double positiveWeight, shrinkage;
    };
    // Each case moves one option away from 1.0, so a failure points at that option.
    for (const Case c : {Case{3.0, 1.0}, Case{1.0, 0.5}}) {
        SCOPED_TRACE(testing::Message() << "positive weight " << c.positiveWeight << ", shrinkage " << c.shrinkage);
        TrainerOptions changed = balanced;
        changed.latePositiveWeight = c.positiveWeight;
        changed.lateShrinkage = c.shrinkage;
        const auto cascade = trainCascade(set.samples, set.pool, changed);

        // Trees 1 and 2 end the two early stages; the options only change what comes after them.
        const size_t early = 16u + 2u * 512u;
        ASSERT_EQ(cascade.size(), plain.size());
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + early, cascade.begin()));
        // The later trees must differ, or the test would also pass if the options were ignored.
        EXPECT_FALSE(std::equal(plain.begin() + early, plain.end(), cascade.begin() + early));
        // Leaves lie within -1 to 1 before shrinking, so a shrinkage of 0.5 bounds the late ones
        // by 0.5.
        for (int32_t t = 2; t < 7; ++t)
            for (int32_t leaf = 0; leaf < 64; ++leaf)
                EXPECT_LE(std::abs(treeLeafValue(cascade, t, leaf)), c.shrinkage) << "tree " << t;
        EXPECT_GE(acceptedShare(cascade, set.samples), 0.9);
        EXPECT_LE(acceptedShare(cascade, everyScanWindow(set.pool)), 0.02);
    }
}
