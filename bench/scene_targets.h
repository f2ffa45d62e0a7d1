// The targets the benchmarks show, in detection-image fractions (origin top-left, y down).
#pragma once

#include <vector>

#include "track/target.h"

namespace bench {

inline Target shownTarget(int id, int kind, Box box) {
    Target t;
    t.id = id;
    t.kind = kind;
    t.opacity = 1.0f;
    t.box = t.smoothBox = box;
    return t;
}

// Targets spread over the frame on an 8 x 6 grid, faces and bodies alternating.
inline std::vector<Target> gridTargets(int count) {
    std::vector<Target> targets;
    for (int i = 0; i < count; ++i)
        targets.push_back(
            shownTarget(i + 1, i % 2, {(i % 8 + 0.2f) / 8.0f, (i / 8 + 0.25f) / 6.0f, 0.6f / 8.0f, 0.6f / 6.0f}));
    return targets;
}

// Two people as a matte shows them: two tall bodies and their heads.
inline std::vector<Target> peopleTargets() {
    return {shownTarget(1, 1, {0.15f, 0.25f, 0.22f, 0.75f}), shownTarget(2, 1, {0.6f, 0.2f, 0.25f, 0.8f}),
            shownTarget(3, 0, {0.2f, 0.1f, 0.1f, 0.18f}), shownTarget(4, 0, {0.66f, 0.05f, 0.11f, 0.2f})};
}

// Two small heads, about 64 x 72 pixels at 1280 x 720.
inline std::vector<Target> smallHeads() {
    return {shownTarget(1, 0, {0.3f, 0.3f, 0.05f, 0.1f}), shownTarget(2, 0, {0.62f, 0.36f, 0.05f, 0.1f})};
}

// A crowd: faces in three rows of nine, smaller towards the back.
inline std::vector<Target> crowd(int count) {
    std::vector<Target> targets;
    for (int i = 0; i < count; ++i) {
        const int row = i / 9, column = i % 9;
        const float w = 0.05f - 0.01f * static_cast<float>(row);
        targets.push_back(shownTarget(i + 1, 0, {0.03f + 0.105f * static_cast<float>(column) + 0.01f * row,
                                                 0.62f - 0.22f * static_cast<float>(row), w, 1.8f * w}));
    }
    return targets;
}

inline std::vector<const Target*> pointersTo(const std::vector<Target>& targets) {
    std::vector<const Target*> list;
    for (const Target& t : targets)
        list.push_back(&t);
    return list;
}

}  // namespace bench
