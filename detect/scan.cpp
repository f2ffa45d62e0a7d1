#include "detect/scan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "detect/cascade_bytes.h"
#include "detect/face_cascade.h"
#include "detect/face_search.h"

namespace {

// Node tests whose sample offsets are tabled per window size (128 KB of stack): the first trees
// decide almost every window, so they take the fast path and the rare survivors of a long cascade
// finish tree by tree.
constexpr int32_t tabledNodeCapacity = 16384;
// A tree's offsets are tabled once at least this many windows of a batch reach it: fewer finish the
// cascade window by window, which costs less than tabling trees that a handful of windows need.
constexpr int32_t fewestTabledWindows = 3;
// Windows of one size evaluated together, tree by tree, so that their independent walks overlap
// even after the early trees have rejected most of them.
constexpr int32_t batchCapacity = 4096;


// Division by 256 rounding down (an arithmetic shift). For a window whose top-left corner lies
// inside the image every sample numerator is non-negative, where this equals the evaluator's
// truncating division.
int32_t floorDiv256(int32_t v) { return v >> 8; }

// Sample offsets from the window centre of the first node tests at one window size, filled in
// tree by tree as windows reach them.
struct OffsetTable {
    int32_t offsets[2 * tabledNodeCapacity];  // per node: sample A, then sample B
    int32_t capacityTrees;                    // trees that fit
    int32_t builtTrees;                       // trees filled in
    // What a node's row byte and column byte add to a sample's offset, indexed by the byte's bits.
    int32_t rowSteps[256], columnSteps[256];
};

// Starts the table of one window size.
void resetTable(OffsetTable& table, int32_t size, int32_t stride) {
    table.builtTrees = 0;
    for (int32_t b = -128; b < 128; ++b) {
        table.rowSteps[static_cast<uint8_t>(b)] = floorDiv256(b * size) * stride;
        table.columnSteps[static_cast<uint8_t>(b)] = floorDiv256(b * size);
    }
}

// The offset from the window centre of the sample that a node's (row, column) bytes name.
int32_t sampleOffset(const OffsetTable& table, const int8_t* rowColumn) {
    return table.rowSteps[static_cast<uint8_t>(rowColumn[0])] + table.columnSteps[static_cast<uint8_t>(rowColumn[1])];
}

// Everything the scan of one window size shares.
struct SizeScan {
    const CascadeLayout* layout;
    const uint8_t* pixels;
    int32_t rows, cols, stride;
    int32_t size;  // window side as evaluated (truncated)
    OffsetTable* table;
};

void extendTable(const SizeScan& scan, int32_t trees) {
    const CascadeLayout& layout = *scan.layout;
    OffsetTable& table = *scan.table;
    int32_t* offsets = table.offsets + 2 * table.builtTrees * layout.nodesPerTree;
    for (int32_t t = table.builtTrees; t < trees; ++t) {
        const auto* nodes = reinterpret_cast<const int8_t*>(layout.trees + t * layout.treeBytes);
        for (int32_t j = 0; j < layout.nodesPerTree; ++j, nodes += 4, offsets += 2) {
            offsets[0] = sampleOffset(table, nodes);
            offsets[1] = sampleOffset(table, nodes + 2);
        }
    }
    table.builtTrees = trees;
}

// Windows of one size still running through the tabled trees, kept packed in scan order.
struct Batch {
    // The running windows: where each is centred, its running sum and its slot, in scan order.
    const uint8_t* centres[batchCapacity];
    float sums[batchCapacity];
    int32_t slots[batchCapacity];
    int32_t count;
    // Each slot's centre as scanned, written once when the window joins the batch.
    float rows[batchCapacity];
    float columns[batchCapacity];
};

// Where the tabled trees left a batch: the threshold of the last tree run and the first tree not run.
struct TabledRun {
    float threshold;
    int32_t nextTree;
};

// Runs the tabled trees on the batch and drops the windows they reject. Depth is a template argument
// so that the common depths unroll; 0 = any.
template <int Depth>
TabledRun runTabledTrees(const SizeScan& scan, Batch& batch) {
    const CascadeLayout& layout = *scan.layout;
    const int32_t depth = Depth > 0 ? Depth : layout.depth;
    const int32_t leafCount = 1 << depth;
    const unsigned char* tree = layout.trees;
    float threshold = 0.0f;
    int32_t t = 0;
    for (; t < scan.table->capacityTrees && batch.count > 0; ++t, tree += layout.treeBytes) {
        if (t == scan.table->builtTrees) {
            if (t > 0 && batch.count < fewestTabledWindows)
                break;
            extendTable(scan, std::min(scan.table->capacityTrees, t + 8));
        }
        const int32_t* offsets = scan.table->offsets + 2 * t * (leafCount - 1);
        const unsigned char* leaves = tree + 4 * (leafCount - 1);
        threshold = readCascadeFloat(leaves + 4 * leafCount);
        // Survivors move to the front in place: the write position never passes the window read.
        int32_t kept = 0;
        auto keep = [&](const uint8_t* centre, int32_t slot, float sum) {
            batch.centres[kept] = centre;
            batch.slots[kept] = slot;
            batch.sums[kept] = sum;
            kept += sum <= threshold ? 0 : 1;
        };
        const int32_t n = batch.count;
        // Walks side by side, so that their independent chains of loads overlap: four left the
        // core waiting on each level's loads; more than eight no longer fit its registers. The last
        // few windows of a tree walk beside copies of the first of them, whose leaves are dropped:
        // one row of walks costs little more than a single walk.
        constexpr int lanes = 8;
        for (int32_t a = 0; a < n; a += lanes) {
            const int32_t live = std::min(lanes, n - a);
            const uint8_t* centre[lanes];
            intptr_t k[lanes];
#pragma GCC unroll 8
            for (int i = 0; i < lanes; ++i) {
                centre[i] = batch.centres[i < live ? a + i : a];
                k[i] = 1;
            }
#pragma GCC unroll 8
            for (int32_t level = 0; level < depth; ++level) {
#pragma GCC unroll 8
                for (int i = 0; i < lanes; ++i)
                    k[i] = 2 * k[i] + (centre[i][offsets[2 * k[i] - 1]] >= centre[i][offsets[2 * k[i] - 2]] ? 1 : 0);
            }
            if (live < lanes) {
                for (int i = 0; i < live; ++i)
                    keep(centre[i], batch.slots[a + i], batch.sums[a + i] + readCascadeFloat(leaves + 4 * (k[i] - leafCount)));
                break;
            }
            int32_t slot[lanes];
            float sum[lanes];
#pragma GCC unroll 8
            for (int i = 0; i < lanes; ++i) {
                slot[i] = batch.slots[a + i];
                sum[i] = batch.sums[a + i] + readCascadeFloat(leaves + 4 * (k[i] - leafCount));
            }
#pragma GCC unroll 8
            for (int i = 0; i < lanes; ++i)
                keep(centre[i], slot[i], sum[i]);
        }
        batch.count = kept;
    }
    return {threshold, t};
}

TabledRun runTabledTreesAnyDepth(const SizeScan& scan, Batch& batch) {
    switch (scan.layout->depth) {
    case 1: return runTabledTrees<1>(scan, batch);
    case 2: return runTabledTrees<2>(scan, batch);
    case 3: return runTabledTrees<3>(scan, batch);
    case 4: return runTabledTrees<4>(scan, batch);
    case 5: return runTabledTrees<5>(scan, batch);
    case 6: return runTabledTrees<6>(scan, batch);
    default: return runTabledTrees<0>(scan, batch);
    }
}

// Window centres of one size: from `first` in steps of `step` while at most `lastRow` / `lastCol`,
// all in float32 as the scan has always counted them.
struct SizeGrid {
    float step, first, lastRow, lastCol;
};

SizeGrid sizeGrid(float s, float strideFactor, int32_t rows, int32_t cols) {
    const float half = s * 0.5f;
    return {std::max(strideFactor * s, 1.0f), half + 1.0f, static_cast<float>(rows) - half - 1.0f,
            static_cast<float>(cols) - half - 1.0f};
}

void storeCandidate(FaceCandidate* candidates, int32_t capacity, int32_t& count, float row, float col, float size,
                    float score) {
    if (count < capacity)
        candidates[count++] = FaceCandidate{row, col, size, score};
}

// Trees [firstTree, treeCount) on one window of the batch, each sample's offset worked out as the
// table would hold it.
bool runUntabledTrees(const SizeScan& scan, int32_t firstTree, const uint8_t* centre, float& sum,
                      float& lastThreshold) {
    const CascadeLayout& layout = *scan.layout;
    const unsigned char* tree = layout.trees + firstTree * layout.treeBytes;
    auto sample = [&](const int8_t* node) { return centre[sampleOffset(*scan.table, node)]; };
    for (int32_t t = firstTree; t < layout.treeCount; ++t, tree += layout.treeBytes) {
        const auto* nodes = reinterpret_cast<const int8_t*>(tree);
        int32_t k = 1;
        for (int32_t level = 0; level < layout.depth; ++level) {
            const int8_t* node = nodes + 4 * (k - 1);
            k = 2 * k + (sample(node + 2) >= sample(node) ? 1 : 0);
        }
        sum += treeLeafOutput(layout, tree, k - layout.leafCount);
        lastThreshold = treeThreshold(layout, tree);
        if (sum <= lastThreshold)
            return false;
    }
    return true;
}

// Runs the cascade on the batch's windows, stores the accepted ones in scan order and empties it.
void runBatch(const SizeScan& scan, Batch& batch, float windowSize, FaceCandidate* candidates, int32_t capacity,
              int32_t& count) {
    if (batch.count == 0)
        return;
    const TabledRun tabled = runTabledTreesAnyDepth(scan, batch);
    for (int32_t a = 0; a < batch.count; ++a) {
        float sum = batch.sums[a];
        float lastThreshold = tabled.threshold;
        if (runUntabledTrees(scan, tabled.nextTree, batch.centres[a], sum, lastThreshold))
            storeCandidate(candidates, capacity, count, batch.rows[batch.slots[a]], batch.columns[batch.slots[a]], windowSize,
                           sum - lastThreshold);
    }
    batch.count = 0;
}

// Whether the table serves every window of a row: each must fit, and with its top-left corner
// inside the image, since a window reaching over the top or left edge samples through truncating
// divisions of negative numerators. Columns grow along the row, so its first and last windows
// bound the others.
bool tableServesRow(const SizeScan& scan, int32_t row, int32_t firstColumn, int32_t lastColumn) {
    const int32_t R = 256 * row, h = 128 * scan.size;
    return windowFits(R, 256 * firstColumn, scan.size, scan.rows, scan.cols) &&
           windowFits(R, 256 * lastColumn, scan.size, scan.rows, scan.cols) && R - h >= 0 &&
           256 * firstColumn - h >= 0;
}

}  // namespace

int32_t scanForFaces(FaceCandidate* candidates, int32_t capacity, const FaceCascade* cascade,
                     const uint8_t* pixels, int32_t rows, int32_t cols, int32_t stride, float scaleFactor,
                     float strideFactor, float minSize, float maxSize) {
    if (!(minSize <= maxSize))
        return 0;
    const CascadeLayout layout = cascadeLayout(cascade);
    OffsetTable table;
    table.capacityTrees = layout.nodesPerTree > 0
                              ? std::min(layout.treeCount, tabledNodeCapacity / layout.nodesPerTree)
                              : layout.treeCount;
    Batch batch;
    batch.count = 0;

    int32_t count = 0;
    float s = minSize;
    do {
        const auto [step, first, lastRow, lastCol] = sizeGrid(s, strideFactor, rows, cols);
        if (!(lastRow < first) && first <= lastCol) {
            const SizeScan scan{&layout, pixels, rows, cols, stride, static_cast<int32_t>(s), &table};
            resetTable(table, scan.size, stride);
            // Every row has the same columns.
            float lastColumn = first;
            for (float c = first; c <= lastCol; c += step)
                lastColumn = c;
            for (float r = first; r <= lastRow; r += step) {
                const int32_t row = static_cast<int32_t>(r);
                if (!tableServesRow(scan, row, static_cast<int32_t>(first), static_cast<int32_t>(lastColumn))) {
                    runBatch(scan, batch, s, candidates, capacity, count);
                    for (float c = first; c <= lastCol; c += step) {
                        float score;
                        if (evaluateWindow(cascade, &score, row, static_cast<int32_t>(c), scan.size, pixels, rows,
                                           cols, stride) == 1)
                            storeCandidate(candidates, capacity, count, r, c, s, score);
                    }
                    continue;
                }
                const uint8_t* rowStart = pixels + row * stride;
                for (float c = first; c <= lastCol; c += step) {
                    if (batch.count == batchCapacity)
                        runBatch(scan, batch, s, candidates, capacity, count);
                    batch.centres[batch.count] = rowStart + static_cast<int32_t>(c);
                    batch.sums[batch.count] = 0.0f;
                    batch.slots[batch.count] = batch.count;
                    batch.rows[batch.count] = r;
                    batch.columns[batch.count] = c;
                    ++batch.count;
                }
            }
            runBatch(scan, batch, s, candidates, capacity, count);
        }
        s = s * scaleFactor;
    } while (s <= maxSize);
    return count;
}

int32_t scanForFacesReference(FaceCandidate* candidates, int32_t capacity, const FaceCascade* cascade,
                              const uint8_t* pixels, int32_t rows, int32_t cols, int32_t stride,
                              float scaleFactor, float strideFactor, float minSize, float maxSize) {
    if (!(minSize <= maxSize))
        return 0;
    int32_t count = 0;
    float s = minSize;
    do {
        const auto [step, first, lastRow, lastCol] = sizeGrid(s, strideFactor, rows, cols);
        if (!(lastRow < first)) {
            for (float r = first; r <= lastRow; r += step) {
                for (float c = first; c <= lastCol; c += step) {
                    float score;
                    if (evaluateWindow(cascade, &score, static_cast<int32_t>(r), static_cast<int32_t>(c),
                                       static_cast<int32_t>(s), pixels, rows, cols, stride) == 1)
                        storeCandidate(candidates, capacity, count, r, c, s, score);
                }
            }
        }
        s = s * scaleFactor;
    } while (s <= maxSize);
    return count;
}

float windowOverlap(float row1, float col1, float size1, float row2, float col2, float size2) {
    const float h1 = size1 * 0.5f, h2 = size2 * 0.5f;
    float rowOverlap = std::min(row1 + h1, row2 + h2) - std::max(row1 - h1, row2 - h2);
    if (rowOverlap < 0.0f)
        rowOverlap = 0.0f;
    float colOverlap = std::min(col1 + h1, col2 + h2) - std::max(col1 - h1, col2 - h2);
    if (colOverlap < 0.0f)
        colOverlap = 0.0f;
    return rowOverlap * colOverlap / (size1 * size1 + size2 * size2 - rowOverlap * colOverlap);
}

namespace {
bool joins(const FaceCandidate& a, const FaceCandidate& b) {
    return windowOverlap(a.row, a.col, a.size, b.row, b.col, b.size) > 0.3f;
}

// Gives candidate i's label to every unlabelled candidate reachable from it through overlaps.
void spreadLabel(int32_t* labels, int32_t i, const FaceCandidate* candidates, int32_t n) {
    // Every candidate is pushed once, when it gets its label, so n entries suffice.
    int32_t pending[maxGroupedCandidates];
    int32_t pendingCount = 0;
    pending[pendingCount++] = i;
    while (pendingCount > 0) {
        const int32_t from = pending[--pendingCount];
        for (int32_t j = 0; j < n; ++j) {
            if (labels[j] == 0 && joins(candidates[from], candidates[j])) {
                labels[j] = labels[i];
                pending[pendingCount++] = j;
            }
        }
    }
}

}  // namespace

int32_t labelOverlapGroupsReference(int32_t* labels, const FaceCandidate* candidates, int32_t n) {
    if (n <= 0)
        return 0;
    std::fill(labels, labels + n, 0);
    int32_t next = 1;
    for (int32_t i = 0; i < n; ++i) {
        if (labels[i] == 0) {
            labels[i] = next;
            spreadLabel(labels, i, candidates, n);
            ++next;
        }
    }
    return next - 1;
}

namespace {

// Bounds that let the grouping skip a pair without computing its overlap. An overlap above 0.3 needs
// an intersection above 0.23 of both areas together, so sides more than twice apart never join, and
// a square joins one of side s only with its centre within 0.54 s of it along each axis: within s + 1
// leaves room for float32 rounding, which stays below 1/128 pixel while positions keep within
// +-65536 and sides are at least a pixel. Candidates outside that are grouped pair by pair.
constexpr float sweepReach = 65536.0f;

bool sweepBoundsHold(const FaceCandidate* candidates, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const FaceCandidate& c = candidates[i];
        if (!(c.size >= 1.0f && c.size <= sweepReach && std::fabs(c.row) <= sweepReach &&
              std::fabs(c.col) <= sweepReach))
            return false;
    }
    return true;
}

float joinReach(const FaceCandidate& c) { return c.size + 1.0f; }

bool mayJoin(const FaceCandidate& from, const FaceCandidate& other) {
    const float small = std::min(from.size, other.size), large = std::max(from.size, other.size);
    return large <= 2.0f * small && std::fabs(from.row - other.row) <= joinReach(from);
}

// Positions in band-and-column order whose candidate is unlabelled: `skip[p]` leads to the next one
// at or after p (p itself while it is unlabelled), shortened as it is followed.
int32_t nextUnlabelled(int32_t* skip, const int32_t* order, const int32_t* labels, int32_t p, int32_t n) {
    while (p < n) {
        if (skip[p] == p) {
            if (labels[order[p]] == 0)
                return p;
            skip[p] = p + 1;
        }
        const int32_t q = skip[p];
        skip[p] = q < n ? skip[q] : n;
        p = skip[p];
    }
    return n;
}

// Horizontal bands of candidate centres, at least the smallest side high and at most 1,024 of them.
struct RowBands {
    float top, height;
    int32_t count;

    int32_t of(float row) const {
        const float b = (row - top) / height;
        return b <= 0.0f ? 0 : std::min(count - 1, static_cast<int32_t>(b));
    }
};

RowBands rowBands(const FaceCandidate* candidates, int32_t n) {
    float top = candidates[0].row, bottom = top, smallest = candidates[0].size;
    for (int32_t i = 1; i < n; ++i) {
        top = std::min(top, candidates[i].row);
        bottom = std::max(bottom, candidates[i].row);
        smallest = std::min(smallest, candidates[i].size);
    }
    const float height = std::max(smallest, (bottom - top) / 1024.0f);
    return {top, height, std::min(1025, static_cast<int32_t>((bottom - top) / height) + 1)};
}

}  // namespace

int32_t labelOverlapGroups(int32_t* labels, const FaceCandidate* candidates, int32_t n) {
    if (n <= 0)
        return 0;
    if (!sweepBoundsHold(candidates, n))
        return labelOverlapGroupsReference(labels, candidates, n);
    std::fill(labels, labels + n, 0);
    // Candidates by row band, then column: those that may join one lie in a few bands, each a run of
    // columns found by bisection.
    const RowBands bands = rowBands(candidates, n);
    int32_t order[maxGroupedCandidates], skip[maxGroupedCandidates + 1], pending[maxGroupedCandidates];
    int32_t bandStarts[1026];
    std::fill(bandStarts, bandStarts + bands.count + 1, 0);
    for (int32_t i = 0; i < n; ++i)
        ++bandStarts[bands.of(candidates[i].row) + 1];
    for (int32_t b = 0; b < bands.count; ++b)
        bandStarts[b + 1] += bandStarts[b];
    for (int32_t i = 0; i < n; ++i)
        skip[i] = i;
    {
        int32_t* fill = pending;  // scratch until the first spread
        std::copy(bandStarts, bandStarts + bands.count, fill);
        for (int32_t i = 0; i < n; ++i)
            order[fill[bands.of(candidates[i].row)]++] = i;
    }
    for (int32_t b = 0; b < bands.count; ++b)
        std::sort(order + bandStarts[b], order + bandStarts[b + 1],
                  [&](int32_t x, int32_t y) { return candidates[x].col < candidates[y].col; });
    int32_t next = 1;
    for (int32_t i = 0; i < n; ++i) {
        if (labels[i] != 0)
            continue;
        labels[i] = next;
        int32_t pendingCount = 0;
        pending[pendingCount++] = i;
        while (pendingCount > 0) {
            const FaceCandidate& from = candidates[pending[--pendingCount]];
            const float reach = joinReach(from);
            const float lowest = from.col - reach, highest = from.col + reach;
            const int32_t lastBand = bands.of(from.row + reach);
            for (int32_t b = bands.of(from.row - reach); b <= lastBand; ++b) {
                const int32_t end = bandStarts[b + 1];
                int32_t p = static_cast<int32_t>(std::partition_point(order + bandStarts[b], order + end,
                                                                      [&](int32_t j) { return candidates[j].col < lowest; }) -
                                                 order);
                for (p = nextUnlabelled(skip, order, labels, p, n); p < end && candidates[order[p]].col <= highest;
                     p = nextUnlabelled(skip, order, labels, p + 1, n)) {
                    const int32_t j = order[p];
                    if (mayJoin(from, candidates[j]) && joins(from, candidates[j])) {
                        labels[j] = next;
                        pending[pendingCount++] = j;
                    }
                }
            }
        }
        ++next;
    }
    return next - 1;
}

int32_t clusterCandidates(FaceCandidate* candidates, int32_t n) {
    if (n <= 0)
        return 0;
    // Beyond this the label array would overflow; the earliest candidates in scan order win, as
    // they do when the scan's own array fills up.
    n = std::min(n, maxGroupedCandidates);
    int32_t labels[maxGroupedCandidates];
    const int32_t groups = labelOverlapGroups(labels, candidates, n);
    if (groups <= 0)
        return 0;
    // Members listed group by group, each group's in index order, so that every sum runs in that order:
    // a counting sort by label, after which group g's members begin at starts[g].
    int32_t starts[maxGroupedCandidates + 1], members[maxGroupedCandidates];
    std::fill(starts, starts + groups + 1, 0);
    for (int32_t i = 0; i < n; ++i)
        ++starts[labels[i]];
    for (int32_t g = 1; g <= groups; ++g)
        starts[g] += starts[g - 1];
    for (int32_t i = n - 1; i >= 0; --i)
        members[--starts[labels[i]]] = i;
    for (int32_t g = 1; g <= groups; ++g) {
        float row = 0.0f, col = 0.0f, size = 0.0f, score = 0.0f;
        const int32_t first = starts[g], end = g < groups ? starts[g + 1] : n;
        for (int32_t m = first; m < end; ++m) {
            const FaceCandidate& c = candidates[members[m]];
            row += c.row;
            col += c.col;
            size += c.size;
            score += c.score;
        }
        const float k = static_cast<float>(end - first);
        // Group g's first member has index at least g - 1, so slot g - 1 holds no member of a later group.
        candidates[g - 1] = FaceCandidate{row / k, col / k, size / k, score};
    }
    return groups;
}

int32_t scanFaceWindows(FaceCandidate* candidates, int32_t capacity, const FaceCascade* cascade,
                        const uint8_t* grey, int32_t w, int32_t h, float minFacePixels) {
    return scanForFaces(candidates, capacity, cascade, grey, h, w, w, faceScaleStep, faceStrideFactor,
                        scanMinimumWindow(minFacePixels),
                        static_cast<float>(std::min(w, h)));
}

int32_t findMergedFaces(FaceCandidate* candidates, int32_t capacity, const FaceCascade* cascade,
                        const uint8_t* grey, int32_t w, int32_t h, float minFacePixels) {
    return clusterCandidates(candidates, scanFaceWindows(candidates, capacity, cascade, grey, w, h, minFacePixels));
}
