/*
 * Drives the tracker by hand through its two steps: associate for a batch of detections,
 * updateTargets for a drawn frame. The first matches the batch to the targets held in the tracker
 * state, counts misses, and adds or drops targets; the second eases the smoothed box and the
 * opacity toward what the last batches left behind. Times are plain numbers passed in, so a case
 * can set an exact gap without waiting. Ids, misses and velocities carry over between calls, which
 * is why every case starts with a fresh tracker.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "track/tracker.h"

namespace {

Detection face(float x, float y, float w, float h) { return {x, y, w, h, Face}; }
Detection body(float x, float y, float w, float h) { return {x, y, w, h, Body}; }

}  // namespace

// The three cases fit 1 + 40 * hold: 0.3 gives 12 + 1 = 13 and 1.0 gives 41. Even with hold 0 a
// target outlives one missed batch.
TEST(Tracker, HoldDecidesHowManyMissedBatchesATargetSurvives) {
    struct Case {
        float hold;
        int batchesSurvived;  // misses in a row that keep the target alive
    };
    for (Case c : {Case{0.0f, 1}, Case{0.3f, 13}, Case{1.0f, 41}}) {
        TrackerState tracker;
        associate(tracker, {face(0.4f, 0.4f, 0.1f, 0.1f)}, 0.0, c.hold);
        ASSERT_EQ(tracker.targets.size(), 1u);
        for (int miss = 1; miss <= c.batchesSurvived; ++miss) {
            associate(tracker, {}, 0.1 * miss, c.hold);
            // Asserting the size ends the test before targets[0] could be read from an empty
            // vector.
            ASSERT_EQ(tracker.targets.size(), 1u) << "hold " << c.hold << " miss " << miss;
            EXPECT_EQ(tracker.targets[0].misses, miss);
        }
        // One miss beyond the allowance is what removes the target.
        associate(tracker, {}, 99.0, c.hold);
        EXPECT_TRUE(tracker.targets.empty()) << "hold " << c.hold;
    }
}

TEST(Tracker, MatchingCostBoundary) {
    // Target box centre (0.5, 0.5), width 0.1: a detection of width 0.1 matches while its centre is
    // less than 0.09 away.
    struct Case {
        float offset;
        bool matches;
    };
    // The offsets 0.0899 and 0.0901 sit just either side of the limit, so a small change in the
    // cost shows up. Only x moves and the sizes are equal, so the offset is the whole distance
    // between the centres.
    for (Case c : {Case{0.0f, true}, Case{0.0899f, true}, Case{0.0901f, false}, Case{0.3f, false}}) {
        TrackerState tracker;
        associate(tracker, {face(0.45f, 0.45f, 0.1f, 0.1f)}, 0.0, 0.3f);
        associate(tracker, {face(0.45f + c.offset, 0.45f, 0.1f, 0.1f)}, 0.1, 0.3f);
        // An unclaimed detection starts a second target with the next id, while the first stays in
        // the list with one miss.
        ASSERT_EQ(tracker.targets.size(), c.matches ? 1u : 2u) << c.offset;
        EXPECT_EQ(tracker.targets[0].misses, c.matches ? 0 : 1);
        if (!c.matches) {
            EXPECT_EQ(tracker.targets[1].id, 2);
        }
    }
}

TEST(Tracker, OlderTargetWinsACompetedDetectionAndTheOtherMisses) {
    TrackerState tracker;
    // These boxes are only 0.06 apart, within matching range, yet both become targets because the
    // tracker has nothing to match them to.
    associate(tracker, {face(0.40f, 0.4f, 0.1f, 0.1f), face(0.46f, 0.4f, 0.1f, 0.1f)}, 0.0, 0.3f);
    ASSERT_EQ(tracker.targets.size(), 2u);
    // One detection between both: the first (older) target takes it even though the second is closer.
    associate(tracker, {face(0.445f, 0.4f, 0.1f, 0.1f)}, 0.1, 0.3f);
    // The detection's centre 0.495 is 0.045 from the first target's 0.45 and 0.015 from the
    // second's 0.51, both under 0.09. The first uses it up, so no third target appears either.
    ASSERT_EQ(tracker.targets.size(), 2u);
    EXPECT_EQ(tracker.targets[0].misses, 0);
    EXPECT_FLOAT_EQ(tracker.targets[0].box.x, 0.445f);
    EXPECT_EQ(tracker.targets[1].misses, 1);
    // With a second free detection the younger target is matched too.
    associate(tracker, {face(0.445f, 0.4f, 0.1f, 0.1f), face(0.47f, 0.4f, 0.1f, 0.1f)}, 0.2, 0.3f);
    // The first target now sits at 0.445 and finds its detection at distance 0, which leaves 0.47
    // for the second, 0.01 from where it was seen.
    EXPECT_EQ(tracker.targets[1].misses, 0);
    EXPECT_FLOAT_EQ(tracker.targets[1].box.x, 0.47f);
}

// The two boxes are identical, so the kind alone keeps them apart: the face counts a miss and the
// body becomes a new target.
TEST(Tracker, OtherKindNeverMatches) {
    TrackerState tracker;
    associate(tracker, {face(0.4f, 0.4f, 0.1f, 0.1f)}, 0.0, 0.3f);
    associate(tracker, {body(0.4f, 0.4f, 0.1f, 0.1f)}, 0.1, 0.3f);
    ASSERT_EQ(tracker.targets.size(), 2u);
    EXPECT_EQ(tracker.targets[0].misses, 1);
    EXPECT_EQ(tracker.targets[1].kind, Body);
}

TEST(Tracker, FilterByTarget) {
    const std::vector<Detection> both = {face(0, 0, 1, 1), body(0, 0, 1, 1), face(0, 0, 1, 1)};
    EXPECT_EQ(filterByTarget(both, TargetKinds::Faces).size(), 2u);
    EXPECT_EQ(filterByTarget(both, TargetKinds::Bodies).size(), 1u);
    EXPECT_EQ(filterByTarget(both, TargetKinds::Both).size(), 3u);
}

TEST(Tracker, VelocityFromConsecutiveMatchesAndItsResets) {
    struct Case {
        double gap;
        float expectedVx;  // after one move of 0.01 to the right
    };
    // A first move counts half, as the velocity starts at 0: a measured 0.01 / 0.1 = 0.1 gives
    // 0.05. The gap 0.0005 would turn the same move into a speed of 20, and gaps of 0.5 and more
    // are too old to measure from, so these give 0. Starting at 1.0 keeps 1.0 + 0.5 exact, so that
    // case tests the limit itself.
    for (Case c : {Case{0.1, 0.5f * 0.01f / 0.1f}, Case{0.0005, 0.0f}, Case{0.5, 0.0f}, Case{0.7, 0.0f}}) {
        TrackerState tracker;
        associate(tracker, {face(0.40f, 0.4f, 0.1f, 0.1f)}, 1.0, 0.3f);
        associate(tracker, {face(0.41f, 0.4f, 0.1f, 0.1f)}, 1.0 + c.gap, 0.3f);
        EXPECT_NEAR(tracker.targets[0].velocity[0], c.expectedVx, 1e-4) << c.gap;
        EXPECT_FLOAT_EQ(tracker.targets[0].velocity[1], 0.0f);
    }
}

TEST(Tracker, NewTargetFadesInFromItsDetection) {
    TrackerState tracker;
    associate(tracker, {face(0.2f, 0.3f, 0.1f, 0.2f)}, 0.0, 0.3f);
    const Target& t = tracker.targets[0];
    EXPECT_EQ(t.id, 1);
    EXPECT_EQ(t.opacity, 0.0f);
    EXPECT_FLOAT_EQ(t.smoothBox.x, 0.2f);
    // The first frame adds 8 * deltaTime = 0.1333. An exponential step, 1 - exp(-8 / 60) = 0.1248,
    // would fail the 1e-6 tolerance.
    updateTargets(tracker.targets, 0.0, 1.0 / 60.0, 0.35f, 0.7f);
    EXPECT_NEAR(tracker.targets[0].opacity, 8.0f / 60.0f, 1e-6);  // about 0.13 of the way
    EXPECT_FLOAT_EQ(tracker.targets[0].smoothBox.x, 0.2f);        // still: no drift
}

TEST(Tracker, LeadIsCappedScaledByPredictionAndDroppedWhileMissing) {
    struct Case {
        double now;
        float prediction;
        bool missing;
        double expectedLead;
    };
    // The lead is the time since the last match at 1.0, held between 0 and 0.25 and multiplied by
    // the prediction. For now 9.0 and prediction 0.5, 8 s is cut to 0.25 and halved to 0.125 s; at
    // vx 0.1 the box lands at 0.42 + 0.0125 = 0.4325.
    const Case cases[] = {
        {1.1, 1.0f, false, 0.1},  {1.5, 1.0f, false, 0.25}, {9.0, 1.0f, false, 0.25},
        {9.0, 0.5f, false, 0.125}, {1.1, 0.0f, false, 0.0},  {1.1, 1.0f, true, 0.0},
        {0.5, 1.0f, false, 0.0},  // detection time in the future: no lead
    };
    for (const Case& c : cases) {
        TrackerState tracker;
        associate(tracker, {face(0.40f, 0.4f, 0.1f, 0.1f)}, 0.9, 0.3f);
        associate(tracker, {face(0.42f, 0.4f, 0.1f, 0.1f)}, 1.0, 0.3f);  // vx = 0.5 * 0.02 / 0.1 = 0.1
        if (c.missing)
            associate(tracker, {}, 1.05, 0.3f);
        Target& t = tracker.targets[0];
        // Starting the smoothed box on the detection leaves the lead as the only thing that can
        // move it.
        t.smoothBox = t.box;
        // deltaTime large enough that the easing lands on the prediction.
        updateTargets(tracker.targets, c.now, 10.0, 0.0f, c.prediction);
        EXPECT_NEAR(t.smoothBox.x, 0.42f + t.velocity[0] * c.expectedLead, 1e-5)
            << c.now << " " << c.prediction << " " << c.missing;
        EXPECT_FLOAT_EQ(t.smoothBox.w, 0.1f);
    }
}

TEST(Tracker, EasingFollowsSmoothing) {
    for (float smoothing : {0.0f, 0.35f, 1.0f}) {
        TrackerState tracker;
        associate(tracker, {face(0.0f, 0.0f, 0.1f, 0.1f)}, 0.0, 0.3f);
        tracker.targets[0].box.x = 1.0f;  // the detection jumped; velocity 0, so no lead
        updateTargets(tracker.targets, 0.0, 0.01, smoothing, 0.7f);
        // The rate k runs from 33 at smoothing 0 through 22.5 at 0.35 to 3 at 1. The box has
        // exactly 1.0 to travel, so the smoothed x equals the share covered in 0.01 s: about
        // 0.281, 0.201 and 0.030.
        const double k = 3.0 + 30.0 * (1.0 - smoothing);
        EXPECT_NEAR(tracker.targets[0].smoothBox.x, 1.0 - std::exp(-k * 0.01), 1e-6) << smoothing;
    }
}

TEST(Tracker, MissingTargetFadesTowardSixTenths) {
    TrackerState tracker;
    associate(tracker, {face(0.4f, 0.4f, 0.1f, 0.1f)}, 0.0, 0.3f);
    // The target must be fully opaque first, so that the second half sees the opacity come down to
    // 0.6 rather than stop there on its way up.
    for (int i = 0; i < 100; ++i)
        updateTargets(tracker.targets, 0.0, 1.0 / 60.0, 0.35f, 0.7f);
    EXPECT_NEAR(tracker.targets[0].opacity, 1.0f, 1e-3);
    // One missed batch is enough to mark the target as missing. The frames that follow are not
    // batches, so they do not use up the hold.
    associate(tracker, {}, 0.1, 0.3f);
    for (int i = 0; i < 200; ++i)
        updateTargets(tracker.targets, 0.2, 1.0 / 60.0, 0.35f, 0.7f);
    EXPECT_NEAR(tracker.targets[0].opacity, 0.6f, 1e-3);
}

TEST(Tracker, IdsWrapAfter999) {
    TrackerState tracker;
    // Starting just below the limit reaches the wrap with three detections, which take 998, 999
    // and 1 in batch order. Id 0 is skipped.
    tracker.nextTargetId = 998;
    associate(tracker, {face(0.1f, 0.1f, 0.05f, 0.05f), face(0.5f, 0.5f, 0.05f, 0.05f), face(0.8f, 0.8f, 0.05f, 0.05f)},
              0.0, 0.3f);
    ASSERT_EQ(tracker.targets.size(), 3u);
    EXPECT_EQ(tracker.targets[0].id, 998);
    EXPECT_EQ(tracker.targets[1].id, 999);
    EXPECT_EQ(tracker.targets[2].id, 1);
    EXPECT_EQ(tracker.nextTargetId, 2);
}

TEST(Tracker, DisplayListLargestFirstCappedAt48) {
    TrackerState tracker;
    std::vector<Detection> many;
    // Sides grow from 0.001 to 0.060 in batch order, so the largest box is the last one added,
    // with id 60. A list left in tracking order would therefore fail.
    for (int i = 0; i < 60; ++i) {
        const float side = 0.001f * static_cast<float>(i + 1);
        many.push_back(face(static_cast<float>(i % 10) / 10.0f, static_cast<float>(i / 10) / 6.0f, side, side));
    }
    associate(tracker, many, 0.0, 0.3f);
    ASSERT_EQ(tracker.targets.size(), 60u);

    struct Case {
        int maxTargets;
        size_t shown;
    };
    // A limit above 48 is cut to 48, and a negative one gives an empty list instead of turning
    // into a huge unsigned count.
    for (Case c : {Case{48, 48}, Case{100, 48}, Case{5, 5}, Case{0, 0}, Case{-3, 0}}) {
        const auto list = displayList(tracker.targets, c.maxTargets);
        ASSERT_EQ(list.size(), c.shown) << c.maxTargets;
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_GE(list[i - 1]->smoothBox.w * list[i - 1]->smoothBox.h, list[i]->smoothBox.w * list[i]->smoothBox.h);
        if (!list.empty()) {
            EXPECT_EQ(list[0]->id, 60);
        }
    }
    EXPECT_EQ(tracker.targets.size(), 60u);  // all go on being tracked
}
