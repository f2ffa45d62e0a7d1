/*
 * Grows a fixed-depth tree level by level, choosing at each node among random pixel comparisons.
 * fitTree keeps the sample indices in one array and splits each node's range in place; rightSums
 * measures all candidate tests of a node in parallel, and sideError turns those sums into an
 * error. goesRight then routes the samples, so its arithmetic must agree with that of rightSums.
 */
#include "tree_fit.h"

#include <algorithm>
#include <limits>

#include "parallel.h"
#include "random.h"

namespace {
constexpr int64_t kBlock = 2048;  // fixed blocks keep the summation order independent of thread count

// Summed weights and weighted targets of the samples each test sends to child 2k+1 (B >= A);
// the other side follows from the node's totals.
struct RightSums {
    std::vector<double> w, wy;
};

// `tests` holds four bytes per test, row and column offset of pixel A and then of B. Each block
// fills its own sums, so the threads share no totals.
RightSums rightSums(const std::vector<Sample>& samples, const int32_t* members, int64_t count,
                    const std::vector<double>& weight, const std::vector<float>& target,
                    const std::vector<int8_t>& tests, int threads) {
    const int64_t testCount = static_cast<int64_t>(tests.size() / 4);
    const int64_t blocks = (count + kBlock - 1) / kBlock;
    std::vector<RightSums> partial(blocks);
    parallelFor(blocks, threads, [&](int64_t b) {
        RightSums sums{std::vector<double>(testCount, 0.0), std::vector<double>(testCount, 0.0)};
        int32_t rowOffset[256], colOffset[256];  // sample address of every offset byte, as the detector computes it
        const int64_t end = std::min(count, (b + 1) * kBlock);
        for (int64_t m = b * kBlock; m < end; ++m) {
            const int32_t i = members[m];
            const Sample& s = samples[i];
            const double w = weight[i], wy = weight[i] * target[i];
            // Centres are in 1/256 pixel, and an offset byte is in 1/256 of the window size. For
            // row 100, size 40 and offset -64 the row is (25600 - 2560) / 256 = 90. Filling both
            // tables once per sample saves four divisions per test.
            const int32_t R = 256 * s.row, C = 256 * s.col;
            for (int32_t v = -128; v < 128; ++v) {
                rowOffset[v + 128] = ((R + v * s.size) / 256) * s.stride;
                colOffset[v + 128] = (C + v * s.size) / 256;
            }
            const uint8_t* p = s.pixels;
            const uint8_t* t = reinterpret_cast<const uint8_t*>(tests.data());
            double* sw = sums.w.data();
            double* swy = sums.wy.data();
            for (int64_t k = 0; k < testCount; ++k, t += 4) {
                // Offset bytes are stored biased by 128 in `tests` so they index the tables directly.
                const uint8_t a = p[rowOffset[t[0]] + colOffset[t[1]]];
                const uint8_t bb = p[rowOffset[t[2]] + colOffset[t[3]]];
                const double right = bb >= a ? 1.0 : 0.0;
                sw[k] += right * w;
                swy[k] += right * wy;
            }
        }
        partial[b] = std::move(sums);
    });
    RightSums total{std::vector<double>(testCount, 0.0), std::vector<double>(testCount, 0.0)};
    // Adding the blocks in index order matters because floating-point sums depend on order; adding
    // them as they finish could change which test wins.
    for (const auto& block : partial)
        for (int64_t k = 0; k < testCount; ++k) {
            total.w[k] += block.w[k];
            total.wy[k] += block.wy[k];
        }
    return total;
}

// Weighted squared error around the weighted mean, for targets of +1 and -1, whose squares sum to
// w. Three samples of +1 and one of -1 at weight 1 give w = 4, wy = 2 and 4 - 4 / 4 = 3. An empty
// side costs nothing.
double sideError(double w, double wy) { return w > 0 ? w - wy * wy / w : 0.0; }

bool goesRight(const Sample& s, const int8_t* t) {
    const int32_t R = 256 * s.row, C = 256 * s.col;
    const uint8_t a = s.pixels[((R + t[0] * s.size) / 256) * s.stride + (C + t[1] * s.size) / 256];
    const uint8_t b = s.pixels[((R + t[2] * s.size) / 256) * s.stride + (C + t[3] * s.size) / 256];
    // Equal pixels go right, as in rightSums.
    return b >= a;
}
}  // namespace

FittedTree fitTree(const std::vector<Sample>& samples, const std::vector<int32_t>& members,
                   const std::vector<double>& weight, const std::vector<float>& target,
                   const TreeFitOptions& options) {
    const int32_t depth = options.depth;
    const int32_t leafCount = 1 << depth;
    FittedTree tree;
    // Nodes are numbered as in a heap: root 1, children 2k and 2k + 1, leaves from leafCount on.
    // Node k is stored at 4 * (k - 1), so depth 6 takes 63 nodes, 252 bytes and 64 leaves.
    tree.nodes.assign(4 * (leafCount - 1), 0);
    tree.leaves.assign(leafCount, 0.0f);

    // Members of node k occupy [begin[k], end[k]) of `order`; children split their parent's range.
    std::vector<int32_t> order = members;
    std::vector<int64_t> begin(2 * leafCount, 0), end(2 * leafCount, 0);
    begin[1] = 0;
    end[1] = static_cast<int64_t>(order.size());
    // Ascending order ensures that a parent has set its children's ranges before they are read.
    for (int32_t k = 1; k < leafCount; ++k) {
        Rng rng(streamKey(options.seed, static_cast<uint64_t>(k)));
        std::vector<int8_t> tests(4 * static_cast<size_t>(options.testsPerNode));
        for (auto& b : tests)
            b = static_cast<int8_t>(static_cast<int32_t>(rng.next() & 255) - 128);
        const int64_t count = end[k] - begin[k];
        // With no or one sample there is nothing to separate, so the first random test stands.
        // testsPerNode must therefore be at least 1.
        int64_t best = 0;
        if (count > 1) {
            std::vector<int8_t> biased(tests.size());
            // Shifts -128..127 to 0..255 for table lookup. The byte is stored as signed but read
            // back as unsigned, so offset 0 becomes 128.
            for (size_t j = 0; j < tests.size(); ++j)
                biased[j] = static_cast<int8_t>(static_cast<uint8_t>(tests[j] + 128));
            double nodeW = 0, nodeWy = 0;
            for (int64_t m = begin[k]; m < end[k]; ++m) {
                nodeW += weight[order[m]];
                nodeWy += weight[order[m]] * target[order[m]];
            }
            const auto sums = rightSums(samples, order.data() + begin[k], count, weight, target, biased, options.threads);
            double bestError = std::numeric_limits<double>::infinity();
            for (int64_t t = 0; t < options.testsPerNode; ++t) {
                const double e = sideError(sums.w[t], sums.wy[t]) + sideError(nodeW - sums.w[t], nodeWy - sums.wy[t]);
                // The strict comparison keeps the earliest test on a tie, which makes the choice
                // repeatable.
                if (e < bestError) {
                    bestError = e;
                    best = t;
                }
            }
        }
        const int8_t* test = tests.data() + 4 * best;
        std::copy(test, test + 4, tree.nodes.begin() + 4 * (k - 1));
        auto first = order.begin() + begin[k], last = order.begin() + end[k];
        // The stable partition keeps the samples' relative order in both children, so later sums
        // run in a fixed order. Left samples come first and `middle` becomes the boundary between
        // the two ranges.
        auto middle = std::stable_partition(first, last, [&](int32_t i) { return !goesRight(samples[i], test); });
        begin[2 * k] = begin[k];
        end[2 * k] = begin[k] + (middle - first);
        begin[2 * k + 1] = end[2 * k];
        end[2 * k + 1] = end[k];
    }
    for (int32_t leaf = 0; leaf < leafCount; ++leaf) {
        // Leaf ranges were set by the last level of splits. An empty range leaves w at 0 and
        // yields 0 instead of a division by zero.
        const int32_t k = leafCount + leaf;
        double w = 0, wy = 0;
        for (int64_t m = begin[k]; m < end[k]; ++m) {
            w += weight[order[m]];
            wy += weight[order[m]] * target[order[m]];
        }
        tree.leaves[leaf] = w > 0 ? static_cast<float>(wy / w) : 0.0f;
    }
    return tree;
}
