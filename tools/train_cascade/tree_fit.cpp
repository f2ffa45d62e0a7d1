#include "tree_fit.h"

#include <algorithm>
#include <limits>

#include "parallel.h"
#include "random.h"

namespace {
constexpr int64_t kBlock = 2048;  // fixed blocks keep the summation order independent of thread count

struct SideSums {
    double w[2], wy[2];
};

// Summed weights and weighted targets on both sides of every test, over the members [begin, end).
std::vector<SideSums> sideSums(const std::vector<Sample>& samples, const int32_t* members, int64_t count,
                               const std::vector<double>& weight, const std::vector<float>& target,
                               const std::vector<int8_t>& tests, int threads) {
    const int64_t testCount = static_cast<int64_t>(tests.size() / 4);
    const int64_t blocks = (count + kBlock - 1) / kBlock;
    std::vector<std::vector<SideSums>> partial(blocks);
    parallelFor(blocks, threads, [&](int64_t b) {
        std::vector<SideSums> sums(testCount, SideSums{{0, 0}, {0, 0}});
        const int64_t end = std::min(count, (b + 1) * kBlock);
        for (int64_t m = b * kBlock; m < end; ++m) {
            const int32_t i = members[m];
            const Sample& s = samples[i];
            const double w = weight[i], wy = weight[i] * target[i];
            const int32_t R = 256 * s.row, C = 256 * s.col, size = s.size, stride = s.stride;
            const uint8_t* p = s.pixels;
            const int8_t* t = tests.data();
            for (int64_t k = 0; k < testCount; ++k, t += 4) {
                const uint8_t a = p[((R + t[0] * size) / 256) * stride + (C + t[1] * size) / 256];
                const uint8_t bb = p[((R + t[2] * size) / 256) * stride + (C + t[3] * size) / 256];
                const int side = bb >= a ? 1 : 0;
                sums[k].w[side] += w;
                sums[k].wy[side] += wy;
            }
        }
        partial[b] = std::move(sums);
    });
    std::vector<SideSums> total(testCount, SideSums{{0, 0}, {0, 0}});
    for (const auto& block : partial)
        for (int64_t k = 0; k < testCount; ++k)
            for (int side = 0; side < 2; ++side) {
                total[k].w[side] += block[k].w[side];
                total[k].wy[side] += block[k].wy[side];
            }
    return total;
}

double splitError(const SideSums& s) {
    double error = 0;
    for (int side = 0; side < 2; ++side)
        if (s.w[side] > 0)
            error += s.w[side] - s.wy[side] * s.wy[side] / s.w[side];
    return error;
}

bool goesRight(const Sample& s, const int8_t* t) {
    const int32_t R = 256 * s.row, C = 256 * s.col;
    const uint8_t a = s.pixels[((R + t[0] * s.size) / 256) * s.stride + (C + t[1] * s.size) / 256];
    const uint8_t b = s.pixels[((R + t[2] * s.size) / 256) * s.stride + (C + t[3] * s.size) / 256];
    return b >= a;
}
}  // namespace

FittedTree fitTree(const std::vector<Sample>& samples, const std::vector<int32_t>& members,
                   const std::vector<double>& weight, const std::vector<float>& target,
                   const TreeFitOptions& options) {
    const int32_t depth = options.depth;
    const int32_t leafCount = 1 << depth;
    FittedTree tree;
    tree.nodes.assign(4 * (leafCount - 1), 0);
    tree.leaves.assign(leafCount, 0.0f);

    // Members of node k occupy [begin[k], end[k]) of `order`; children split their parent's range.
    std::vector<int32_t> order = members;
    std::vector<int64_t> begin(2 * leafCount, 0), end(2 * leafCount, 0);
    begin[1] = 0;
    end[1] = static_cast<int64_t>(order.size());
    for (int32_t k = 1; k < leafCount; ++k) {
        Rng rng(streamKey(options.seed, static_cast<uint64_t>(k)));
        std::vector<int8_t> tests(4 * static_cast<size_t>(options.testsPerNode));
        for (auto& b : tests)
            b = static_cast<int8_t>(static_cast<int32_t>(rng.next() & 255) - 128);
        const int64_t count = end[k] - begin[k];
        int64_t best = 0;
        if (count > 1) {
            const auto sums = sideSums(samples, order.data() + begin[k], count, weight, target, tests, options.threads);
            double bestError = std::numeric_limits<double>::infinity();
            for (int64_t t = 0; t < options.testsPerNode; ++t) {
                const double e = splitError(sums[t]);
                if (e < bestError) {
                    bestError = e;
                    best = t;
                }
            }
        }
        const int8_t* test = tests.data() + 4 * best;
        std::copy(test, test + 4, tree.nodes.begin() + 4 * (k - 1));
        auto first = order.begin() + begin[k], last = order.begin() + end[k];
        auto middle = std::stable_partition(first, last, [&](int32_t i) { return !goesRight(samples[i], test); });
        begin[2 * k] = begin[k];
        end[2 * k] = begin[k] + (middle - first);
        begin[2 * k + 1] = end[2 * k];
        end[2 * k + 1] = end[k];
    }
    for (int32_t leaf = 0; leaf < leafCount; ++leaf) {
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
