// A raw or merged face window: centre row and column, side, and score (a merged one sums its members).
#pragma once

struct FaceCandidate {
    float row, col, size, score;
};
static_assert(sizeof(FaceCandidate) == 16, "candidates are stored back to back");
