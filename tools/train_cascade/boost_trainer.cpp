/*
 * Grows a cascade of boosted trees in stages, alternating between fitting trees and refreshing the
 * negatives they learn from. trainCascade tracks a running output per window in two Pools; it
 * weights the windows for the next tree and, at a stage's end, yields the rejection threshold. The
 * negatives are then split into survivors and rejected ones, and mineForNextStage tops them up
 * towards the quota. MiningState and the cascade bytes together carry over between stages, so a
 * checkpoint saves both. A sum equal to a threshold counts as rejected, and cascadeAccepts,
 * stageThreshold and the training loop must agree on that.
 */
#include "boost_trainer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "cascade_bytes.h"
#include "detect/cascade_bytes.h"
#include "detect/face_cascade.h"
#include "parallel.h"
#include "random.h"

// Stops at the first tree whose threshold the sum does not exceed, so after a false return sum
// covers only the trees up to that one. A cascade without trees accepts the window with sum 0.
bool cascadeAccepts(const std::vector<uint8_t>& cascade, const Sample& s, float& sum) {
    const int32_t depth = cascadeTreeDepth(asCascade(cascade));
    const int32_t count = cascadeTreeCount(asCascade(cascade));
    sum = 0.0f;
    for (int32_t t = 0; t < count; ++t) {
        sum += treeLeafValue(cascade, t, treeLeaf(treeNodes(cascade, t), depth, s));
        if (sum <= treeThreshold(cascade, t))
            return false;
    }
    return true;
}

namespace {
// The vectors run in parallel, one element per window. The flags are char because parallelFor
// writes neighbouring elements from several threads; the packed bits of vector<bool> would share
// bytes and race.
struct Pool {
    std::vector<Sample> samples;
    std::vector<float> sum;      // cascade output so far (for kept rejected windows: ignoring rejections)
    std::vector<char> accepted;  // not rejected by any tree
    std::vector<char> alive;     // taking part in fitting
    bool keepRejected = false;   // rejected windows still take part (negatives once the pool runs short)

    int64_t acceptedCount() const { return std::count(accepted.begin(), accepted.end(), 1); }
    // A rejected positive leaves fitting for good, while a negative in a keepRejected pool stays
    // alive and its sum goes on changing with later trees.
    void reject(size_t i) {
        accepted[i] = 0;
        if (!keepRejected)
            alive[i] = 0;
    }
};

// Adds up the trees past any rejection. Kept negatives need this because cascadeAccepts leaves
// their sum at the rejecting tree, while the boosting weights need the output of all trees.
float cascadeSum(const std::vector<uint8_t>& cascade, const Sample& s) {
    const int32_t depth = cascadeTreeDepth(asCascade(cascade));
    float sum = 0.0f;
    for (int32_t t = 0; t < cascadeTreeCount(asCascade(cascade)); ++t)
        sum += treeLeafValue(cascade, t, treeLeaf(treeNodes(cascade, t), depth, s));
    return sum;
}

// Set keepRejected before calling this, as it decides whether rejected windows start alive.
void initialise(Pool& pool, const std::vector<uint8_t>& cascade, int threads) {
    const size_t n = pool.samples.size();
    pool.sum.assign(n, 0.0f);
    pool.accepted.assign(n, 0);
    pool.alive.assign(n, 0);
    parallelFor(static_cast<int64_t>(n), threads, [&](int64_t i) {
        pool.accepted[i] = cascadeAccepts(cascade, pool.samples[i], pool.sum[i]) ? 1 : 0;
        pool.alive[i] = pool.accepted[i] || pool.keepRejected;
        if (!pool.accepted[i] && pool.keepRejected)
            pool.sum[i] = cascadeSum(cascade, pool.samples[i]);
    });
}

// Mining state that a checkpoint must carry besides the cascade.
struct MiningState {
    double acceptRate = 1.0;  // fraction of pool windows the cascade accepted when last measured
    std::vector<NegativeWindow> negatives;
};

std::string statePath(const TrainerOptions& o) { return o.checkpointDir + "/state.txt"; }
std::string cascadePath(const TrainerOptions& o) { return o.checkpointDir + "/cascade.bin"; }

void writeRefs(std::ostream& out, const char* name, const std::vector<WindowRef>& refs) {
    out << name << ' ' << refs.size() << '\n';
    for (const auto& r : refs)
        out << r.variant << ' ' << r.row << ' ' << r.col << ' ' << r.size << '\n';
}

// The section name is read but not checked, so sections must be read in the order they were
// written.
bool readRefs(std::istream& in, std::vector<WindowRef>& refs) {
    std::string word;
    size_t count = 0;
    if (!(in >> word >> count))
        return false;
    refs.resize(count);
    for (auto& r : refs)
        if (!(in >> r.variant >> r.row >> r.col >> r.size))
            return false;
    return true;
}

// Negatives are stored as references without pixels. loadCheckpoint cuts them from the pool again,
// so resuming needs the same pool.
void saveCheckpoint(const TrainerOptions& o, const std::vector<uint8_t>& cascade, const MiningState& m) {
    writeFile(cascadePath(o), cascade);
    const std::string temp = statePath(o) + ".tmp";
    {
        std::ofstream out(temp);
        // 17 significant digits let a double survive the trip through text unchanged.
        out.precision(17);
        out << "rate " << m.acceptRate << '\n';
        std::vector<WindowRef> refs;
        for (const auto& w : m.negatives)
            refs.push_back(w.ref);
        writeRefs(out, "negatives", refs);
    }
    // The inner block has closed the stream by now, so buffered text is flushed before the new
    // state takes the old one's name.
    std::rename(temp.c_str(), statePath(o).c_str());
}

bool loadCheckpoint(const TrainerOptions& o, const NegativePool& pool, std::vector<uint8_t>& cascade, MiningState& m) {
    if (!readFile(cascadePath(o), cascade) || cascade.size() < cascadeHeaderBytes)
        return false;
    std::ifstream in(statePath(o));
    std::string word;
    std::vector<WindowRef> refs;
    if (!(in >> word >> m.acceptRate) || !readRefs(in, refs))
        return false;
    m.negatives = cutWindows(pool, refs, o.threads);
    return true;
}

// Mines negatives for the next stage: windows the cascade still accepts stay, random pool windows
// that it accepts are added (trying at most `miningBudget` windows), and when that falls short of the
// quota the hardest windows it now rejects (highest output) stay on, so late trees keep learning from
// the best negatives there are.
std::string mineForNextStage(const std::vector<uint8_t>& cascade, const NegativePool& pool, MiningState& m,
                             std::vector<NegativeWindow>& rejected, double stageFalsePositiveRate, int32_t stage,
                             const TrainerOptions& o) {
    const uint64_t seed = streamKey(o.seed, 0x6e6567ull, static_cast<uint64_t>(stage));
    const int64_t poolWindows = poolWindowCount(pool, o.scan);
    const int64_t need = o.negativeQuota - static_cast<int64_t>(m.negatives.size());
    char how[160] = "quota full";
    if (need > 0) {
        // The last measured rate times the share of negatives the finished stage let through
        // predicts the present rate. The floor avoids a division by zero when that share is 0.
        const double expectedRate = std::max(1e-12, m.acceptRate * stageFalsePositiveRate);
        // Asks for half as many windows again as the estimate needs: with need 10000, a rate of
        // 0.001 and 1e9 pool windows, 15000 / 1e6 = 0.015 of the pool. At a rate of 1e-5 the
        // result 1.5 is capped at 1, and a budget of 4e8 then lowers the fraction to 0.4.
        const double wanted = std::min(1.0, 1.5 * need / (expectedRate * poolWindows));
        const double fraction = std::min(wanted, o.miningBudget / static_cast<double>(poolWindows));
        MiningResult r = mineNegatives(pool, asCascade(cascade), need, fraction, seed, o.scan, o.threads);
        // Finding nothing does not prove a rate of zero, so the old rate is only capped at one in
        // the number tried: 4e8 windows without a hit give at most 2.5e-9.
        if (r.accepted > 0)
            m.acceptRate = static_cast<double>(r.accepted) / r.evaluated;
        else if (r.evaluated > 0)
            m.acceptRate = std::min(m.acceptRate, 1.0 / r.evaluated);
        const size_t mined = r.windows.size();
        for (auto& w : r.windows)
            m.negatives.push_back(std::move(w));
        size_t kept = 0;
        // Takes windows from the front until the quota is met, so the caller must have sorted them
        // by falling output.
        for (auto& w : rejected) {
            if (static_cast<int64_t>(m.negatives.size()) >= o.negativeQuota)
                break;
            m.negatives.push_back(std::move(w));
            ++kept;
        }
        std::snprintf(how, sizeof how, "tried %.3g windows, mined %zu%s, kept %zu rejected", fraction * poolWindows,
                      mined, fraction < wanted ? " (budget)" : "", kept);
    }
    rejected.clear();
    return how;
}

float stageThreshold(const Pool& positives, int64_t aliveAtStart, double rate) {
    std::vector<float> sums;
    for (size_t i = 0; i < positives.sum.size(); ++i)
        if (positives.alive[i])
            sums.push_back(positives.sum[i]);
    if (sums.empty())
        return kNoRejection;
    std::sort(sums.begin(), sums.end());
    // With 1000 positives at the start and a rate of 0.995, keep is 995 and lowest is sums[5], so
    // the five lowest fall. If fewer than keep are left, index 0 is used and none is lost.
    const int64_t keep = static_cast<int64_t>(std::ceil(rate * aliveAtStart));
    const int64_t n = static_cast<int64_t>(sums.size());
    const float lowest = sums[std::max<int64_t>(0, n - keep)];
    // Rejection includes equality, so the threshold goes one float below the lowest sum to keep;
    // ties with that sum survive too.
    return std::nextafter(lowest, -std::numeric_limits<float>::infinity());
}
}  // namespace

std::vector<uint8_t> trainCascade(const std::vector<Sample>& positiveSamples, const NegativePool& negativePool,
                                  const TrainerOptions& o) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    auto log = [&](const char* text) {
        if (o.log)
            (*o.log << text).flush();
    };
    char line[512];

    std::vector<uint8_t> cascade = emptyCascade(o.depth);
    MiningState mining;
    if (!(o.resume && loadCheckpoint(o, negativePool, cascade, mining))) {
        if (o.resume)
            log("no checkpoint to resume from: starting afresh\n");
        mining = MiningState{};
        std::vector<NegativeWindow> none;
        mineForNextStage(cascade, negativePool, mining, none, 1.0, 0, o);
    }
    const int32_t stageCount = static_cast<int32_t>(o.stageEnds.size());
    int32_t stage = 0;
    // Skips stages the loaded cascade already covers. With the default stageEnds, 4 trees lead to
    // index 4, whose stage then fits trees 4 and 5.
    while (stage < stageCount && o.stageEnds[stage] <= cascadeTreeCount(asCascade(cascade)))
        ++stage;

    // The loaded rate already describes this cascade, so it is passed on with a factor of 1.0.
    if (mining.negatives.empty() && cascadeTreeCount(asCascade(cascade)) > 0) {
        std::vector<NegativeWindow> none;
        log(("negatives for resuming: " + mineForNextStage(cascade, negativePool, mining, none, 1.0, stage, o) + "\n").c_str());
    }

    Pool pos;
    pos.samples = positiveSamples;
    initialise(pos, cascade, o.threads);
    const int64_t positivesTotal = static_cast<int64_t>(pos.samples.size());

    for (; stage < stageCount; ++stage) {
        if (o.stopAfterStages >= 0 && stage >= o.stopAfterStages)
            break;
        // neg.samples[i] belongs to mining.negatives[i]; the split after the stage relies on this,
        // so neither list may be reordered before then.
        Pool neg;
        neg.keepRejected = true;
        for (const auto& w : mining.negatives)
            neg.samples.push_back(sampleOf(w));
        initialise(neg, cascade, o.threads);
        // Kept rejected negatives are not counted here. If 5000 of 20000 are accepted and 2000
        // survive, the stage rate is 0.4, not 0.1.
        const int64_t posAtStart = pos.acceptedCount(), negAtStart = neg.acceptedCount();

        const int32_t firstTree = cascadeTreeCount(asCascade(cascade));
        for (int32_t t = firstTree; t < o.stageEnds[stage]; ++t) {
            // One list of live windows, weighted by exp(-y f) and normalised per class.
            std::vector<Sample> samples;
            std::vector<float> target;
            std::vector<double> weight;
            double classTotal[2] = {0, 0};
            for (int c = 0; c < 2; ++c) {
                const Pool& p = c == 0 ? pos : neg;
                const float y = c == 0 ? 1.0f : -1.0f;
                for (size_t i = 0; i < p.samples.size(); ++i)
                    if (p.alive[i]) {
                        samples.push_back(p.samples[i]);
                        target.push_back(y);
                        // Windows on the wrong side weigh most: at sum 2 a positive gets exp(-2) =
                        // 0.14 and a negative exp(2) = 7.4.
                        weight.push_back(std::exp(-static_cast<double>(y) * p.sum[i]));
                        classTotal[c] += weight.back();
                    }
            }
            // The length of earlyTruePositiveRates alone decides which stages are early, and with
            // that also the tests per node, the positive weight and the shrinkage.
            const bool early = stage < static_cast<int32_t>(o.earlyTruePositiveRates.size());
            const double classShare[2] = {early ? 1.0 : o.latePositiveWeight, 1.0};
            for (size_t i = 0; i < weight.size(); ++i) {
                const int c = target[i] > 0 ? 0 : 1;
                weight[i] = classTotal[c] > 0 ? weight[i] * classShare[c] / classTotal[c] : weight[i];
            }
            std::vector<int32_t> members(samples.size());
            for (size_t i = 0; i < members.size(); ++i)
                members[i] = static_cast<int32_t>(i);
            TreeFitOptions fit;
            fit.depth = o.depth;
            fit.testsPerNode = early && o.earlyTestsPerNode > 0 ? o.earlyTestsPerNode : o.testsPerNode;
            // The key depends on the tree's index, not on where this run began, so a resumed run
            // seeds tree t the same way.
            fit.seed = streamKey(o.seed, 0x74726565ull, static_cast<uint64_t>(t));
            fit.threads = o.threads;
            FittedTree tree = fitTree(samples, members, weight, target, fit);
            // Must come before appendTree, so that the sums below are built from the shrunken
            // leaves.
            if (!early)
                for (float& leaf : tree.leaves)
                    leaf = static_cast<float>(leaf * o.lateShrinkage);
            // Stands in until the stage's end, when setTreeThreshold gives the last tree the
            // stage's threshold.
            appendTree(cascade, tree, kNoRejection);

            // Brings the sums up to date before the next tree, whose weights are computed from
            // them.
            for (Pool* p : {&pos, &neg})
                parallelFor(static_cast<int64_t>(p->samples.size()), o.threads, [&](int64_t i) {
                    if (!p->alive[i])
                        return;
                    p->sum[i] += treeLeafValue(cascade, t, treeLeaf(treeNodes(cascade, t), o.depth, p->samples[i]));
                    if (p->accepted[i] && p->sum[i] <= kNoRejection)
                        p->reject(i);
                });
        }

        const int32_t last = o.stageEnds[stage] - 1;
        const float threshold = stageThreshold(
            pos, posAtStart,
            stage < static_cast<int32_t>(o.earlyTruePositiveRates.size()) ? o.earlyTruePositiveRates[stage]
                                                                          : o.stageTruePositiveRate);
        setTreeThreshold(cascade, last, threshold);
        for (Pool* p : {&pos, &neg})
            for (size_t i = 0; i < p->samples.size(); ++i)
                if (p->accepted[i] && p->sum[i] <= threshold)
                    p->reject(i);
        const int64_t posAlive = pos.acceptedCount(), negAlive = neg.acceptedCount();
        const double stageFpr = negAtStart ? static_cast<double>(negAlive) / negAtStart : 0.0;

        std::vector<NegativeWindow> survivors, rejected;
        std::vector<size_t> order;
        for (size_t i = 0; i < mining.negatives.size(); ++i)
            if (neg.accepted[i])
                survivors.push_back(std::move(mining.negatives[i]));
            else
                order.push_back(i);
        // Sorts indices rather than windows, because neg.sum is addressed by the original
        // position. The stable sort keeps equal sums in their old order.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return neg.sum[a] > neg.sum[b]; });
        for (size_t i : order)
            rejected.push_back(std::move(mining.negatives[i]));
        // Must precede mining, which works out its need from the size of this list.
        mining.negatives = std::move(survivors);
        std::string how = "last stage";
        if (stage + 1 < stageCount)
            how = mineForNextStage(cascade, negativePool, mining, rejected, stageFpr, stage + 1, o);
        // Saved after mining, so a resumed run finds the next stage's negatives already chosen.
        if (!o.checkpointDir.empty())
            saveCheckpoint(o, cascade, mining);

        std::snprintf(line, sizeof line,
                      "stage %2d/%d trees %3d thr %8.4f | TPR stage %.4f total %.4f | FPR stage %.4f pool %.3g | "
                      "negatives left %lld, now %lld (%s) | %.1f s\n",
                      stage + 1, stageCount, o.stageEnds[stage], threshold,
                      posAtStart ? static_cast<double>(posAlive) / posAtStart : 0.0,
                      positivesTotal ? static_cast<double>(posAlive) / positivesTotal : 0.0, stageFpr,
                      mining.acceptRate, static_cast<long long>(negAlive),
                      static_cast<long long>(mining.negatives.size()), how.c_str(), seconds());
        log(line);
    }
    return cascade;
}
