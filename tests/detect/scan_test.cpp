/*
 * Tests the search for face windows and the merging of its candidates. The first part checks which
 * windows scanForFaces visits, in what order, and what happens when the output array is full. The
 * second checks the overlap measure, the labelling of overlapping groups and the merge of each
 * group into one candidate. Both the fast scan and the fast grouping are also compared with plain
 * reference versions on random data, bit for bit, so a change in the order of float operations can
 * fail a test. The generators have fixed seeds and are shared between cases, so adding or moving a
 * case changes the data of those after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "detect/scan.h"
#include "tests/detect/test_cascades.h"

namespace {

// The padding between the image width and the stride is filled with noise too, so a scan that read
// it as image data would be likely to differ from the reference.
std::vector<uint8_t> noise(std::mt19937& rng, int32_t rows, int32_t stride) {
    std::vector<uint8_t> pixels(static_cast<size_t>(rows) * stride);
    for (uint8_t& p : pixels)
        p = static_cast<uint8_t>(rng());
    return pixels;
}

// Row and column give the centre of the window and size its full side.
FaceCandidate candidate(float row, float col, float size, float score = 1.0f) {
    return FaceCandidate{row, col, size, score};
}

}  // namespace

// The window spans pixels 1 to 15 on both axes. A cascade that accepts everything without trees
// scores 0, so the count and the position depend on the scan alone.
TEST(ScanForFaces, SmallestRequestEvaluatesExactlyOneWindow) {
    const std::vector<uint8_t> cascade = testcascade::acceptAll();
    const std::vector<uint8_t> pixels(16 * 16, 0);
    FaceCandidate found[16];
    const int32_t count =
        scanForFaces(found, 16, testcascade::view(cascade), pixels.data(), 16, 16, 16, 1.1f, 0.1f, 14.0f, 16.0f);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(found[0].row, 8.0f);
    EXPECT_EQ(found[0].col, 8.0f);
    EXPECT_EQ(found[0].size, 14.0f);
    EXPECT_EQ(found[0].score, 0.0f);
}

TEST(ScanForFaces, SizeRange) {
    const std::vector<uint8_t> cascade = testcascade::acceptAll();
    const std::vector<uint8_t> pixels(60 * 80, 0);
    std::vector<FaceCandidate> found(4096);
    // An empty range evaluates nothing; a range of one size scans only that size.
    EXPECT_EQ(scanForFaces(found.data(), 4096, testcascade::view(cascade), pixels.data(), 60, 80, 80, 1.1f, 0.1f,
                           30.0f, 29.0f),
              0);
    EXPECT_EQ(scanForFaces(found.data(), 4096, testcascade::view(cascade), pixels.data(), 60, 80, 80, 1.1f, 0.1f,
                           30.0f, std::nanf("")),
              0);
    // Both ends of the range are inclusive: minimum and maximum are equal here, and that size is
    // still scanned.
    const int32_t count = scanForFaces(found.data(), 4096, testcascade::view(cascade), pixels.data(), 60, 80, 80,
                                       1.1f, 0.1f, 30.0f, 30.0f);
    ASSERT_GT(count, 0);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(found[i].size, 30.0f);
    // Sizes grow by repeated multiplication; the step is a tenth of the side, at least one pixel.
    const float second = 30.0f * 1.1f;
    const int32_t twoSizes = scanForFaces(found.data(), 4096, testcascade::view(cascade), pixels.data(), 60, 80,
                                          80, 1.1f, 0.1f, 30.0f, second);
    // The second scan repeats the first one's candidates and then moves on to the larger size, so
    // index count is the first window of that size. The step at side 30 is 0.1 * 30 = 3 pixels.
    EXPECT_EQ(found[count].size, second);
    EXPECT_EQ(found[1].col - found[0].col, 3.0f);
    EXPECT_EQ(found[twoSizes - 1].size, second);
}

TEST(ScanForFaces, CandidatesComeInScanOrder) {
    const std::vector<uint8_t> cascade = testcascade::acceptAll();
    const std::vector<uint8_t> pixels(50 * 70, 0);
    std::vector<FaceCandidate> found(4096);
    const int32_t count = scanForFaces(found.data(), 4096, testcascade::view(cascade), pixels.data(), 50, 70, 70,
                                       1.1f, 0.1f, 14.0f, 50.0f);
    ASSERT_GT(count, 100);
    for (int32_t i = 1; i < count; ++i) {
        const FaceCandidate& a = found[i - 1];
        const FaceCandidate& b = found[i];
        // Size is compared first, then row, then column. The order is strict, so a window reported
        // twice would fail as well.
        const bool ordered = a.size < b.size || (a.size == b.size && (a.row < b.row || (a.row == b.row && a.col < b.col)));
        ASSERT_TRUE(ordered) << "at " << i;
    }
    EXPECT_EQ(found[0].row, 8.0f);
    EXPECT_EQ(found[0].col, 8.0f);
}

TEST(ScanForFaces, FullArrayKeepsTheEarliestCandidates) {
    const std::vector<uint8_t> cascade = testcascade::acceptAll();
    const std::vector<uint8_t> pixels(40 * 40, 0);
    std::vector<FaceCandidate> all(4096), some(10);
    const int32_t total = scanForFaces(all.data(), 4096, testcascade::view(cascade), pixels.data(), 40, 40, 40,
                                       1.1f, 0.1f, 14.0f, 40.0f);
    // The total must exceed 10 for the small array to fill up, and stay below 4096 to show that
    // the full list was not cut off itself.
    ASSERT_GT(total, 10);
    ASSERT_LT(total, 4096);
    // When the array is full the return value is the number stored, not the number of windows
    // accepted.
    ASSERT_EQ(scanForFaces(some.data(), 10, testcascade::view(cascade), pixels.data(), 40, 40, 40, 1.1f, 0.1f,
                           14.0f, 40.0f),
              10);
    EXPECT_EQ(std::memcmp(some.data(), all.data(), 10 * sizeof(FaceCandidate)), 0);
}

TEST(ScanForFaces, FastScanMatchesTheWindowByWindowScanBitForBit) {
    struct Case {
        int32_t depth, treeCount, rows, cols, stride;
        float minSize;
    };
    // Depth 6 with 100 trees runs past the trees whose offsets are tabled; depth 7 and 13 take
    // the generic walk; strides wider than the image are honoured.
    const Case cases[] = {
        {1, 3, 60, 80, 80, 14.0f},  {2, 20, 57, 91, 100, 14.0f}, {3, 9, 64, 64, 64, 3.0f},
        {4, 30, 70, 50, 53, 14.0f}, {5, 12, 33, 120, 128, 1.0f}, {6, 100, 90, 110, 110, 14.0f},
        {6, 468, 48, 64, 64, 14.0f}, {7, 10, 60, 60, 61, 14.0f}, {13, 2, 40, 40, 40, 14.0f},
        {6, 0, 30, 30, 30, 14.0f},
        // Rows of fewer windows than walk side by side, and long rows that end between them.
        {6, 60, 200, 19, 23, 3.0f}, {4, 40, 31, 301, 307, 2.0f}, {6, 200, 120, 161, 161, 5.0f},
    };
    // Each case draws its cascade first and its pixels second from this one generator, so the
    // order of the draws is part of the test data.
    std::mt19937 rng(11);
    const int32_t capacity = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + " trees " + std::to_string(c.treeCount));
        const std::vector<uint8_t> cascade = testcascade::random(rng, c.depth, c.treeCount);
        const std::vector<uint8_t> pixels = noise(rng, c.rows, c.stride);
        // The shorter side bounds the window size, since a larger square window could not fit.
        const float maxSize = static_cast<float>(std::min(c.rows, c.cols));
        std::vector<FaceCandidate> fast(capacity), plain(capacity);
        const int32_t fastCount = scanForFaces(fast.data(), capacity, testcascade::view(cascade), pixels.data(), c.rows,
                                               c.cols, c.stride, 1.1f, 0.1f, c.minSize, maxSize);
        const int32_t plainCount =
            scanForFacesReference(plain.data(), capacity, testcascade::view(cascade), pixels.data(), c.rows, c.cols,
                                  c.stride, 1.1f, 0.1f, c.minSize, maxSize);
        ASSERT_EQ(fastCount, plainCount);
        // Two empty results would match trivially, so every case has to accept at least one
        // window.
        EXPECT_GT(fastCount, 0);
        // Comparing bytes checks scores and positions without any tolerance; the counts were found
        // equal above, so the compared lengths match.
        EXPECT_EQ(std::memcmp(fast.data(), plain.data(), fastCount * sizeof(FaceCandidate)), 0);
    }
}

TEST(WindowOverlap, EdgeCases) {
    struct Case {
        const char* name;
        FaceCandidate a, b;
        float expected;
    };
    // The measure is the shared area divided by the area of the union. Half shifted: 8 x 4 = 32
    // shared, and 64 + 64 - 32 = 96 in the union. Nested: 4 / 16 = 0.25.
    const Case cases[] = {
        {"identical", candidate(10, 10, 8), candidate(10, 10, 8), 1.0f},
        {"touching sides", candidate(10, 10, 8), candidate(10, 18, 8), 0.0f},
        {"touching corners", candidate(10, 10, 8), candidate(18, 18, 8), 0.0f},
        {"apart", candidate(10, 10, 8), candidate(40, 40, 8), 0.0f},
        {"half shifted", candidate(10, 10, 8), candidate(10, 14, 8), 32.0f / 96.0f},
        {"nested", candidate(10, 10, 2), candidate(10, 10, 4), 0.25f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(windowOverlap(c.a.row, c.a.col, c.a.size, c.b.row, c.b.col, c.b.size), c.expected)
            << c.name;
        // Swapping the windows must give the same value, since grouping should not depend on which
        // of the two is listed first.
        EXPECT_FLOAT_EQ(windowOverlap(c.b.row, c.b.col, c.b.size, c.a.row, c.a.col, c.a.size), c.expected)
            << c.name << " swapped";
    }
}

TEST(LabelOverlapGroups, OverlapOfExactlyThreeTenthsDoesNotJoin) {
    // A 2x2 window inside a 3x3 one's rows, overlapping it by 2 x 1.5: 3 / (4 + 9 - 3) = 0.3.
    const FaceCandidate atBound[] = {candidate(10, 10, 2), candidate(10, 9, 3)};
    // Confirms that the computed overlap is exactly the float 0.3, so the grouping below is tested
    // on the bound itself and not beside it.
    ASSERT_EQ(windowOverlap(10, 10, 2, 10, 9, 3), 0.3f);
    int32_t labels[2];
    EXPECT_EQ(labelOverlapGroups(labels, atBound, 2), 2);
    EXPECT_EQ(labels[0], 1);
    EXPECT_EQ(labels[1], 2);
    // A little more overlap joins them.
    const FaceCandidate above[] = {candidate(10, 10, 2), candidate(10, 9.1f, 3)};
    EXPECT_EQ(labelOverlapGroups(labels, above, 2), 1);
    EXPECT_EQ(labels[1], 1);
}

TEST(LabelOverlapGroups, GroupsAreTransitiveAndNumberedByTheirFirstMember) {
    // 0, 2 and 4 form a chain (0-2 and 2-4 overlap, 0-4 do not); 1 and 3 stand apart together.
    const FaceCandidate candidates[] = {
        candidate(10, 10, 10), candidate(100, 100, 10), candidate(10, 15, 10),
        candidate(100, 101, 10), candidate(10, 20, 10), candidate(300, 300, 10),
    };
    ASSERT_EQ(windowOverlap(10, 10, 10, 10, 20, 10), 0.0f);
    int32_t labels[6];
    ASSERT_EQ(labelOverlapGroups(labels, candidates, 6), 3);
    const int32_t expected[] = {1, 2, 1, 2, 1, 3};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(labels[i], expected[i]) << "candidate " << i;
    // An empty list gives no groups.
    EXPECT_EQ(labelOverlapGroups(labels, candidates, 0), 0);
}

TEST(LabelOverlapGroups, ChainReachedOnlyThroughLaterMembers) {
    // A chain of windows in steps of 4 along a row, with the two ends swapped in the list:
    // candidate 0 reaches the rest only through later members.
    std::vector<FaceCandidate> chain;
    // Neighbours share 60 of 140, about 0.43, and join, while windows two steps apart share 20 of
    // 180 and do not. Every link is therefore needed to hold the chain together.
    for (int32_t i = 0; i < 50; ++i)
        chain.push_back(candidate(10, 10 + 4.0f * (49 - i), 10));
    // Candidate 0 now sits at column 10 and its one neighbour, at column 14, is candidate 48. From
    // there the chain runs back through the list to candidate 1 and ends at candidate 49, so a
    // single forward pass that only looks at earlier members would leave it split.
    std::swap(chain[0], chain[49]);
    std::vector<int32_t> labels(chain.size());
    EXPECT_EQ(labelOverlapGroups(labels.data(), chain.data(), 50), 1);
    for (int32_t label : labels)
        EXPECT_EQ(label, 1);
}

TEST(ClusterCandidates, MergesGroupsInOrderOfTheirFirstMember) {
    // Candidates 0 and 2 form the first group, 1 and 3 the second, and 4 stands alone. The merged
    // results overwrite the front of the same array, so the input is gone after the call.
    FaceCandidate candidates[] = {
        candidate(100, 100, 20, 1.5f), candidate(10, 10, 10, 2.0f), candidate(102, 104, 22, 0.25f),
        candidate(11, 12, 12, 0.5f),   candidate(200, 50, 30, 3.0f),
    };
    ASSERT_EQ(clusterCandidates(candidates, 5), 3);
    // Position and size are averaged, the score is summed.
    EXPECT_FLOAT_EQ(candidates[0].row, 101.0f);
    EXPECT_FLOAT_EQ(candidates[0].col, 102.0f);
    EXPECT_FLOAT_EQ(candidates[0].size, 21.0f);
    EXPECT_FLOAT_EQ(candidates[0].score, 1.75f);
    EXPECT_FLOAT_EQ(candidates[1].row, 10.5f);
    EXPECT_FLOAT_EQ(candidates[1].col, 11.0f);
    EXPECT_FLOAT_EQ(candidates[1].size, 11.0f);
    EXPECT_FLOAT_EQ(candidates[1].score, 2.5f);
    EXPECT_FLOAT_EQ(candidates[2].row, 200.0f);
    EXPECT_FLOAT_EQ(candidates[2].score, 3.0f);
}

TEST(ClusterCandidates, SingleCandidateComesOutUnchanged) {
    // These values have no exact binary form. Exact comparison holds because adding to zero and
    // dividing by one leave a float as it is.
    FaceCandidate one[] = {candidate(33.3f, 44.4f, 15.4f, 0.123f)};
    ASSERT_EQ(clusterCandidates(one, 1), 1);
    EXPECT_EQ(one[0].row, 33.3f);
    EXPECT_EQ(one[0].col, 44.4f);
    EXPECT_EQ(one[0].size, 15.4f);
    EXPECT_EQ(one[0].score, 0.123f);
    EXPECT_EQ(clusterCandidates(one, 0), 0);
}

TEST(ClusterCandidates, SumsInIndexOrderInSinglePrecision) {
    // 1e8 + 1 + 1 ... in float32 loses every 1 when summed from the front: the order shows.
    std::vector<FaceCandidate> group;
    // Near 1e8 neighbouring floats are 8 apart, so each added 1 is rounded away. Summing the eight
    // ones first would give 8 and a total of 100000008.
    group.push_back(candidate(10, 10, 10, 1e8f));
    for (int32_t i = 0; i < 8; ++i)
        group.push_back(candidate(10, 10, 10, 1.0f));
    ASSERT_EQ(clusterCandidates(group.data(), static_cast<int32_t>(group.size())), 1);
    EXPECT_EQ(group[0].score, 1e8f);
}

TEST(ClusterCandidates, GroupsNoMoreThanItsLabelArrayHolds) {
    // Callers stay within 4096 candidates; beyond that only the first 4096 are merged rather than
    // writing past the label array.
    std::vector<FaceCandidate> many(5000, candidate(20, 20, 10, 1.0f));
    // The odd candidate lies past the limit. Had it been read, it would have formed a second
    // group; the score of 4096 also shows that exactly that many ones were summed.
    many[4999] = candidate(500, 500, 10, 1.0f);
    ASSERT_EQ(clusterCandidates(many.data(), 5000), 1);
    EXPECT_EQ(many[0].score, 4096.0f);
}

namespace {

// Candidate sets shaped like a scan's: windows scattered around a few faces at neighbouring sizes
// and positions, with lone windows between them; `spread` widens each face's cloud.
std::vector<FaceCandidate> scanLikeCandidates(std::mt19937& rng, int32_t n, int32_t faces, float spread) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<FaceCandidate> faceCentres;
    for (int32_t f = 0; f < faces; ++f)
        faceCentres.push_back(candidate(720 * unit(rng), 1280 * unit(rng), 14.0f * std::pow(1.1f, 40 * unit(rng))));
    std::vector<FaceCandidate> out;
    for (int32_t i = 0; i < n; ++i) {
        // With no faces every window is a lone one, which also keeps the modulo below from
        // dividing by zero.
        if (faces == 0 || unit(rng) < 0.2f) {
            out.push_back(candidate(720 * unit(rng), 1280 * unit(rng), 14.0f * std::pow(1.1f, 40 * unit(rng)), unit(rng)));
            continue;
        }
        const FaceCandidate& f = faceCentres[rng() % faceCentres.size()];
        // Sizes stay on powers of 1.1 around the face's own, as in a scan. A spread of 0.3 allows
        // at most one step up or down, and 1.2 allows up to four.
        const float size = f.size * std::pow(1.1f, std::round(6.0f * (unit(rng) - 0.5f) * spread));
        out.push_back(candidate(f.row + spread * size * (unit(rng) - 0.5f), f.col + spread * size * (unit(rng) - 0.5f),
                                size, unit(rng)));
    }
    return out;
}

// The merge written out group by group over the pairwise labels: each group's members in index order.
std::vector<FaceCandidate> mergedByReference(std::vector<FaceCandidate> candidates) {
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(candidates.size()), maxGroupedCandidates);
    std::vector<int32_t> labels(n);
    const int32_t groups = labelOverlapGroupsReference(labels.data(), candidates.data(), n);
    std::vector<FaceCandidate> merged;
    for (int32_t g = 1; g <= groups; ++g) {
        FaceCandidate sum{0, 0, 0, 0};
        int32_t k = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (labels[i] != g)
                continue;
            sum.row += candidates[i].row;
            sum.col += candidates[i].col;
            sum.size += candidates[i].size;
            sum.score += candidates[i].score;
            ++k;
        }
        const float count = static_cast<float>(k);
        merged.push_back(FaceCandidate{sum.row / count, sum.col / count, sum.size / count, sum.score});
    }
    return merged;
}

// Checks one candidate set twice: the labels from both grouping functions, then the merged
// candidates. The input is left untouched, since clusterCandidates works on a copy. A failed
// ASSERT leaves this helper but not the test that called it.
void expectSameGroupsAndMerge(const std::vector<FaceCandidate>& candidates) {
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(candidates.size()), maxGroupedCandidates);
    // One extra element holding -7 follows the labels in both arrays. The comparison below
    // includes it, so a label written just past the end by one of the two functions is noticed.
    std::vector<int32_t> fast(n + 1, -7), pairwise(n + 1, -7);
    ASSERT_EQ(labelOverlapGroups(fast.data(), candidates.data(), n),
              labelOverlapGroupsReference(pairwise.data(), candidates.data(), n));
    ASSERT_EQ(fast, pairwise);
    std::vector<FaceCandidate> merged = candidates;
    // The full size is passed on purpose, so that clusterCandidates has to apply the limit itself.
    const int32_t groups = clusterCandidates(merged.data(), static_cast<int32_t>(merged.size()));
    const std::vector<FaceCandidate> expected = mergedByReference(candidates);
    ASSERT_EQ(groups, static_cast<int32_t>(expected.size()));
    // Bytes are compared rather than values because a NaN never equals itself, and some sets
    // contain one. Only the merged entries at the front count; what follows them in the array is
    // left out.
    EXPECT_EQ(std::memcmp(merged.data(), expected.data(), expected.size() * sizeof(FaceCandidate)), 0);
}

}  // namespace

TEST(LabelOverlapGroups, SameGroupsAndMergeAsEveryPairCompared) {
    struct Case {
        const char* name;
        int32_t n, faces;
        float spread;
    };
    // The sets range from a single window to more than the label array holds. A face count of 0
    // scatters all windows, and a single face with 3000 windows makes nearly everything overlap.
    const Case cases[] = {
        {"one", 1, 1, 0.3f},           {"few faces", 300, 5, 0.3f},  {"many faces", 2000, 60, 0.3f},
        {"loose clouds", 1500, 20, 1.2f}, {"scattered", 800, 0, 0.0f}, {"full array", maxGroupedCandidates, 40, 0.5f},
        {"past the array", 5000, 30, 0.5f}, {"one dense face", 3000, 1, 0.4f},
    };
    std::mt19937 rng(26);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t round = 0; round < 3; ++round)
            expectSameGroupsAndMerge(scanLikeCandidates(rng, c.n, c.faces, c.spread));
    }
}

TEST(LabelOverlapGroups, SameGroupsOnEdgesOfTheSweepBounds) {
    std::mt19937 rng(3);
    // Pairs just inside and outside twice the side and the touching distance along each axis, in
    // both orders, with equal columns (ties in the sweep's order).
    std::vector<FaceCandidate> edges;
    for (float ratio : {1.8f, 1.82f, 1.83f, 2.0f, 2.01f})
        for (float gap : {-0.01f, 0.0f, 0.01f, 3.0f}) {
            // Three windows are added per round, so successive rounds lie 150 rows apart. The
            // largest side is about 40, which keeps the rounds from touching each other.
            const float row = 50.0f * static_cast<float>(edges.size());
            edges.push_back(candidate(row, 100.0f, 20.0f));
            // The smaller window lies inside this one, so their overlap is 1 / ratio^2: about
            // 0.302 at 1.82 and 0.299 at 1.83, on either side of the 0.3 that joins a pair.
            edges.push_back(candidate(row + gap, 100.0f, 20.0f * ratio));
            // The distance between centres is half the sum of both sides plus the gap, so a gap of
            // 0 makes the sides touch, -0.01 overlaps them slightly and 0.01 parts them.
            edges.push_back(candidate(row, 100.0f + 0.5f * 20.0f * (1.0f + ratio) + gap, 20.0f * ratio));
        }
    expectSameGroupsAndMerge(edges);
    // Reversal changes which member of a group comes first, and so the numbering, as well as the
    // input order of windows with equal columns.
    std::vector<FaceCandidate> reversed(edges.rbegin(), edges.rend());
    expectSameGroupsAndMerge(reversed);
    // Values the sweep's bounds do not cover are grouped pair by pair, with the same result.
    for (const FaceCandidate odd : {candidate(std::nanf(""), 10, 10), candidate(10, 10, 0.5f), candidate(10, 10, -4),
                                    candidate(1e7f, 1e7f, 10), candidate(10, 10, 1e6f)}) {
        std::vector<FaceCandidate> set = scanLikeCandidates(rng, 200, 4, 0.3f);
        // The odd value goes in twice, in the middle and at the end, so it meets ordinary windows
        // listed before and after it and also an exact copy of itself.
        set.insert(set.begin() + 50, odd);
        set.push_back(odd);
        expectSameGroupsAndMerge(set);
    }
}
