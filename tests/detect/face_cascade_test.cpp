#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "detect/face_cascade.h"
#include "tests/detect/test_cascades.h"

using testcascade::Node;
using testcascade::Tree;

namespace {

// Grey level equal to the column: a test comparing two columns goes right when B is not left of A.
std::vector<uint8_t> columnGradient(int32_t rows, int32_t cols) {
    std::vector<uint8_t> pixels(static_cast<size_t>(rows) * cols);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            pixels[r * cols + c] = static_cast<uint8_t>(c);
    return pixels;
}

// On the column gradient with window side 64, these tests sample ten pixels left and right of
// the centre.
constexpr Node goRight{0, -40, 0, 40};
constexpr Node goLeft{0, 40, 0, -40};

struct TreeCase {
    int32_t depth;
    int32_t treeCount;
    int32_t rejectAt;  // 1-based tree whose threshold equals the running sum; 0: the window passes
};

std::vector<TreeCase> treeCases() {
    std::vector<TreeCase> cases;
    for (int32_t depth = 1; depth <= 6; ++depth)
        for (int32_t treeCount = 0; treeCount <= 3; ++treeCount)
            for (int32_t rejectAt = 0; rejectAt <= treeCount; ++rejectAt)
                cases.push_back({depth, treeCount, rejectAt});
    return cases;
}

}  // namespace

TEST(EvaluateWindow, WalksTreesInHeapOrderAndRejectsWhenTheSumReachesAThreshold) {
    const int32_t rows = 100, cols = 100;
    const std::vector<uint8_t> pixels = columnGradient(rows, cols);
    std::mt19937 rng(7);
    for (const TreeCase& c : treeCases()) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + ", trees " + std::to_string(c.treeCount) +
                     ", reject at " + std::to_string(c.rejectAt));
        const int32_t leafCount = 1 << c.depth;
        std::vector<Tree> trees(c.treeCount);
        std::vector<float> partialSums;
        float sum = 0.0f;
        for (int32_t t = 0; t < c.treeCount; ++t) {
            // A random direction for every node; the walk visits node k's children 2k and 2k + 1.
            std::vector<bool> right(leafCount);
            for (int32_t k = 1; k < leafCount; ++k) {
                right[k] = rng() % 2 == 1;
                trees[t].nodes.push_back(right[k] ? goRight : goLeft);
            }
            for (int32_t j = 0; j < leafCount; ++j)
                trees[t].leaves.push_back(0.125f * static_cast<float>(j - leafCount / 2) + 0.0625f * t);
            int32_t k = 1;
            for (int32_t level = 0; level < c.depth; ++level)
                k = 2 * k + (right[k] ? 1 : 0);
            sum += trees[t].leaves[k - leafCount];
            partialSums.push_back(sum);
            trees[t].threshold = t + 1 == c.rejectAt ? sum : -15.0f;
        }
        // A passing window's score is its sum less the last threshold.
        if (c.rejectAt == 0 && c.treeCount > 0)
            trees.back().threshold = sum - 0.5f;
        const std::vector<uint8_t> cascade = testcascade::build(c.depth, trees);

        float score = 99.0f;
        const int result =
            evaluateWindow(testcascade::view(cascade), &score, 40, 40, 64, pixels.data(), rows, cols, cols);
        if (c.rejectAt > 0) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(score, partialSums[c.rejectAt - 1]);
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(score, c.treeCount == 0 ? 0.0f : 0.5f);
        }
    }
}

TEST(EvaluateWindow, EqualSamplesGoToTheTrueChild) {
    const std::vector<uint8_t> pixels = columnGradient(100, 100);
    // Two samples in the same column, one above and one below the centre: equal grey levels.
    const std::vector<uint8_t> cascade = testcascade::build(1, {Tree{{Node{-40, 0, 40, 0}}, {-1.0f, 1.0f}, 0.0f}});
    float score = 0.0f;
    EXPECT_EQ(evaluateWindow(testcascade::view(cascade), &score, 40, 40, 64, pixels.data(), 100, 100, 100), 1);
    EXPECT_EQ(score, 1.0f);
}

TEST(EvaluateWindow, SamplesAtOffsetsScaledByTheWindowSideTruncatedTowardZero) {
    struct Case {
        int32_t size, row, col;
        int8_t rowOffset, colOffset;
        int32_t sampleRow, sampleCol;
    };
    const Case cases[] = {
        {64, 40, 40, -40, 40, 30, 50},
        {100, 60, 60, 127, -128, 109, 10},
        // Windows hanging over the top-left corner: -128 / 256 truncates to row 0, not -1.
        {3, 1, 1, -128, -128, 0, 0},
        {3, 1, 1, 127, 127, 2, 2},
        {5, 2, 2, -128, -1, 0, 1},
    };
    const int32_t rows = 120, cols = 120, stride = 128;
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " offsets " + std::to_string(c.rowOffset) + "," +
                     std::to_string(c.colOffset));
        // Sample A at the offset, B at the centre: the walk goes left only when A hits the bright pixel.
        const std::vector<uint8_t> cascade = testcascade::build(
            1, {Tree{{Node{c.rowOffset, c.colOffset, 0, 0}}, {-1.0f, 1.0f}, 0.0f}});
        std::vector<uint8_t> pixels(static_cast<size_t>(rows) * stride, 0);
        pixels[c.sampleRow * stride + c.sampleCol] = 200;
        float score = 0.0f;
        EXPECT_EQ(evaluateWindow(testcascade::view(cascade), &score, c.row, c.col, c.size, pixels.data(), rows,
                                 cols, stride),
                  -1);
        EXPECT_EQ(score, -1.0f);
        pixels[c.sampleRow * stride + c.sampleCol] = 0;
        EXPECT_EQ(evaluateWindow(testcascade::view(cascade), &score, c.row, c.col, c.size, pixels.data(), rows,
                                 cols, stride),
                  1);
    }
}

TEST(EvaluateWindow, FitTestAcceptsExactlyTheWindowsInsideTheImage) {
    const std::vector<uint8_t> cascade = testcascade::acceptAll();
    const int32_t rows = 50, cols = 70, stride = 80;
    const std::vector<uint8_t> pixels(static_cast<size_t>(rows) * stride, 0);
    for (int32_t size : {2, 14, 40}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const int32_t half = size / 2;
        struct Probe {
            int32_t row, col, expected;
        };
        const Probe probes[] = {
            {half, cols / 2, 1},          {half - 1, cols / 2, -1},       // top edge
            {rows - 1 - half, cols / 2, 1}, {rows - half, cols / 2, -1},  // bottom edge
            {rows / 2, half, 1},          {rows / 2, half - 1, -1},       // left edge
            {rows / 2, cols - 1 - half, 1}, {rows / 2, cols - half, -1},  // right edge
        };
        for (const Probe& p : probes) {
            float score = 123.0f;
            EXPECT_EQ(evaluateWindow(testcascade::view(cascade), &score, p.row, p.col, size, pixels.data(), rows,
                                     cols, stride),
                      p.expected)
                << "row " << p.row << " col " << p.col;
            // A refused window leaves the score alone; an accepted one with no trees scores 0.
            EXPECT_EQ(score, p.expected == 1 ? 0.0f : 123.0f);
        }
    }
}

TEST(EvaluateWindow, PlaceholderBuiltInCascadeHasAValidLayout) {
    const FaceCascade* cascade = builtInFaceCascade();
    const int32_t depth = cascadeTreeDepth(cascade);
    const int32_t count = cascadeTreeCount(cascade);
    ASSERT_GE(depth, 1);
    ASSERT_GE(count, 0);
    EXPECT_EQ(builtInFaceCascadeSize(), 16 + static_cast<size_t>(count) * (size_t{1} << (depth + 3)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cascade) % 4, 0u);
}
