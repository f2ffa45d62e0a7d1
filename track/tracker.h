// The tracker: detections arrive a few times a second and a little late; targets keep stable ids,
// glide between detections, hold through misses and lead moving objects.
#pragma once

#include <cstdint>
#include <vector>

#include "detect/detection.h"
#include "track/options.h"
#include "track/target.h"

struct TrackerState {
    std::vector<Target> targets;  // creation order: older targets match first
    int32_t nextTargetId = 1;
};

// Keeps the kinds the "Target" option asks for.
std::vector<Detection> filterByTarget(const std::vector<Detection>& detections, TargetKinds kinds);

// Matches one batch of detections, stamped with detection time t, against the targets; removes
// lost targets and creates new ones. `hold` is the "Hold" parameter (0..1).
void associate(TrackerState& tracker, const std::vector<Detection>& detections, double t, float hold);

// Advances every target by one frame: easing by "Smoothing", lead by "Prediction", fade.
void updateTargets(std::vector<Target>& targets, double time, double deltaTime, float smoothing, float prediction);

// At most `maxTargets` (never more than maxShownBoxes) targets, largest displayed box first.
std::vector<const Target*> displayList(const std::vector<Target>& targets, int maxTargets);
