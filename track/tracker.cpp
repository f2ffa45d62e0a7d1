/*
 * Carries targets from one detection result to the next and moves their displayed boxes smoothly
 * in between. associate matches detections to targets and updates box, velocity and misses;
 * updateTargets reads those to ease smoothBox and opacity, which displayList and the drawing then
 * use. Matching compares with the raw box, so smoothing doesn't affect which detection a target
 * gets.
 */
#include "track/tracker.h"

#include <algorithm>
#include <cmath>

namespace {

float centreX(const Box& b) { return b.x + b.w / 2.0f; }
float centreY(const Box& b) { return b.y + b.h / 2.0f; }

Box boxOf(const Detection& d) { return {d.x, d.y, d.w, d.h}; }

// Index of the cheapest free detection of the target's kind closer than 0.9 box widths, or -1.
int bestMatch(const Target& target, const std::vector<Detection>& detections, const std::vector<bool>& taken) {
    float bestCost = 1e9f;
    int best = -1;
    for (size_t i = 0; i < detections.size(); ++i) {
        const Detection& d = detections[i];
        if (taken[i] || d.kind != target.kind)
            continue;
        const Box db = boxOf(d);
        const float dx = centreX(db) - centreX(target.box);
        const float dy = centreY(db) - centreY(target.box);
        // The distance is measured in widths of the wider box: centres 0.05 apart with widths 0.1
        // and 0.08 cost 0.5 and can match, while 0.095 apart costs 0.95 and can't. The 0.001
        // prevents division by zero.
        const float cost = std::sqrt(dx * dx + dy * dy) / std::max({d.w, target.box.w, 0.001f});
        if (cost < 0.9f && cost < bestCost) {
            bestCost = cost;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void matchTo(Target& target, const Detection& d, double t) {
    const Box db = boxOf(d);
    const double gap = t - target.lastSeen;
    // A tiny gap would blow the velocity up, and after a long one the old motion says little, so
    // outside these bounds it restarts at zero.
    if (gap > 0.001 && gap < 0.5) {
        const float dx = centreX(db) - centreX(target.box);
        const float dy = centreY(db) - centreY(target.box);
        // Half old, half new: at 0.2 before and a move of 0.03 in a gap of 0.1, the result is
        // 0.25. The target's box and lastSeen must still be the old ones here, so they are
        // overwritten last.
        target.velocity[0] = static_cast<float>(0.5 * target.velocity[0] + 0.5 * (dx / gap));
        target.velocity[1] = static_cast<float>(0.5 * target.velocity[1] + 0.5 * (dy / gap));
    } else {
        target.velocity[0] = target.velocity[1] = 0.0f;
    }
    target.misses = 0;
    target.lastSeen = t;
    target.box = db;
}

}  // namespace

std::vector<Detection> filterByTarget(const std::vector<Detection>& detections, TargetKinds kinds) {
    if (kinds == TargetKinds::Both)
        return detections;
    const DetectionKind keptKind = kinds == TargetKinds::Faces ? Face : Body;
    std::vector<Detection> kept;
    for (const Detection& d : detections)
        if (d.kind == keptKind)
            kept.push_back(d);
    return kept;
}

void associate(TrackerState& tracker, const std::vector<Detection>& detections, double t, float hold) {
    // A hold of 0.5 gives 21, so a target goes at its 22nd miss in a row; a match before that
    // resets the count.
    const int maxMisses = static_cast<int>(40.0f * hold) + 1;
    std::vector<bool> taken(detections.size(), false);

    // Targets choose in list order, and a detection once taken is closed to later ones. New
    // targets are appended, so longer-tracked ones choose first.
    for (Target& target : tracker.targets) {
        const int best = bestMatch(target, detections, taken);
        if (best < 0) {
            ++target.misses;
            continue;
        }
        matchTo(target, detections[best], t);
        taken[best] = true;
    }

    auto& targets = tracker.targets;
    targets.erase(std::remove_if(targets.begin(), targets.end(),
                                 [maxMisses](const Target& target) { return target.misses > maxMisses; }),
                  targets.end());

    for (size_t i = 0; i < detections.size(); ++i) {
        if (taken[i])
            continue;
        Target target;
        target.id = tracker.nextTargetId;
        target.kind = detections[i].kind;
        // Starting smoothBox on the detection keeps the box from gliding in from the corner;
        // opacity starts at 0, so it fades in instead.
        target.box = target.smoothBox = boxOf(detections[i]);
        target.lastSeen = t;
        targets.push_back(target);
        tracker.nextTargetId = tracker.nextTargetId >= 999 ? 1 : tracker.nextTargetId + 1;
    }
}

void updateTargets(std::vector<Target>& targets, double time, double deltaTime, float smoothing, float prediction) {
    const double k = 3.0 + 30.0 * (1.0 - smoothing);
    // The exponential makes the easing independent of the frame rate. With smoothing 0.5, k is 18,
    // and a deltaTime of 1/60 closes about 26 % of the distance.
    const auto a = static_cast<float>(1.0 - std::exp(-k * deltaTime));
    const auto fade = static_cast<float>(std::min(8.0 * deltaTime, 1.0));
    for (Target& target : targets) {
        double lead = time - target.lastSeen;
        // Written as a negation so that a NaN also becomes 0.
        if (!(lead > 0.0))
            lead = 0.0;
        lead = std::min(lead, 0.25) * prediction;
        // A missed target isn't extrapolated; its box settles on the last detection while it dims
        // towards 0.6.
        if (target.misses != 0)
            lead = 0.0;
        const Box predicted{static_cast<float>(target.box.x + target.velocity[0] * lead),
                            static_cast<float>(target.box.y + target.velocity[1] * lead), target.box.w, target.box.h};
        Box& s = target.smoothBox;
        s.x += (predicted.x - s.x) * a;
        s.y += (predicted.y - s.y) * a;
        s.w += (predicted.w - s.w) * a;
        s.h += (predicted.h - s.h) * a;
        const float goal = target.misses == 0 ? 1.0f : 0.6f;
        target.opacity += (goal - target.opacity) * fade;
    }
}

// The pointers refer into targets, so the list is valid only until that vector is changed.
std::vector<const Target*> displayList(const std::vector<Target>& targets, int maxTargets) {
    std::vector<const Target*> list;
    const int n = std::min(maxTargets, maxShownBoxes);
    if (n <= 0)
        return list;
    list.reserve(targets.size());
    for (const Target& target : targets)
        list.push_back(&target);
    // A stable sort keeps boxes of equal area in tracker order, so they don't swap places between
    // frames.
    std::stable_sort(list.begin(), list.end(), [](const Target* a, const Target* b) {
        return a->smoothBox.w * a->smoothBox.h > b->smoothBox.w * b->smoothBox.h;
    });
    if (list.size() > static_cast<size_t>(n))
        list.resize(static_cast<size_t>(n));
    return list;
}
