#include "detect/scan.h"

#include <algorithm>
#include <cstring>

#include "detect/face_cascade.h"

namespace {

// Node tests whose sample offsets are tabled per window size: the first trees decide almost every
// window, so they take the fast path and the rare survivors finish tree by tree.
constexpr int32_t tabledNodeCapacity = 4096;
// Windows of one row evaluated together, tree by tree, so that their independent walks overlap.
constexpr int32_t batchCapacity = 256;

int32_t readInt(const unsigned char* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

float readFloat(const unsigned char* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct CascadeLayout {
    const unsigned char* trees;
    int32_t depth;
    int32_t treeCount;
    int32_t nodesPerTree;
    int32_t leafCount;
    size_t treeBytes;
};

CascadeLayout layoutOf(const FaceCascade* cascade) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(cascade);
    CascadeLayout layout;
    layout.trees = bytes + 16;
    layout.depth = readInt(bytes + 8);
    layout.treeCount = readInt(bytes + 12);
    layout.leafCount = 1 << layout.depth;
    layout.nodesPerTree = layout.leafCount - 1;
    layout.treeBytes = size_t{1} << (layout.depth + 3);
    return layout;
}

float leafOf(const CascadeLayout& layout, const unsigned char* tree, int32_t leaf) {
    return readFloat(tree + 4 * layout.nodesPerTree + 4 * leaf);
}

float thresholdOf(const CascadeLayout& layout, const unsigned char* tree) {
    return readFloat(tree + 4 * layout.nodesPerTree + 4 * layout.leafCount);
}

// Division by 256 rounding down. For a window whose top-left corner lies inside the image every
// sample numerator is non-negative, where this equals the evaluator's truncating division.
int32_t floorDiv256(int32_t v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

// Runs trees [firstTree, treeCount) on a window exactly as evaluateWindow does, continuing `sum`.
// Returns whether the window passes them all; `lastThreshold` ends as the last tree's threshold.
bool finishWindow(const CascadeLayout& layout, int32_t firstTree, float& sum, float& lastThreshold, int32_t R,
                  int32_t C, int32_t size, const uint8_t* pixels, int32_t stride) {
    const unsigned char* tree = layout.trees + firstTree * layout.treeBytes;
    for (int32_t t = firstTree; t < layout.treeCount; ++t, tree += layout.treeBytes) {
        const auto* nodes = reinterpret_cast<const int8_t*>(tree);
        int32_t k = 1;
        for (int32_t level = 0; level < layout.depth; ++level) {
            const int8_t* node = nodes + 4 * (k - 1);
            const uint8_t a = pixels[((R + node[0] * size) / 256) * stride + (C + node[1] * size) / 256];
            const uint8_t b = pixels[((R + node[2] * size) / 256) * stride + (C + node[3] * size) / 256];
            k = 2 * k + (b >= a ? 1 : 0);
        }
        sum += leafOf(layout, tree, k - layout.leafCount);
        lastThreshold = thresholdOf(layout, tree);
        if (sum <= lastThreshold)
            return false;
    }
    return true;
}

// Everything the scan of one window size shares.
struct SizeScan {
    const CascadeLayout* layout;
    const uint8_t* pixels;
    int32_t rows, cols, stride;
    int32_t size;         // window side as evaluated (truncated)
    int32_t tabledTrees;  // trees whose sample offsets are in `offsets`
    const int32_t* offsets;  // per tabled node: offset of sample A, then of sample B, from the centre
};

void tableOffsets(const CascadeLayout& layout, int32_t tabledTrees, int32_t size, int32_t stride,
                  int32_t* offsets) {
    for (int32_t t = 0; t < tabledTrees; ++t) {
        const auto* nodes = reinterpret_cast<const int8_t*>(layout.trees + t * layout.treeBytes);
        for (int32_t j = 0; j < layout.nodesPerTree; ++j, nodes += 4, offsets += 2) {
            offsets[0] = floorDiv256(nodes[0] * size) * stride + floorDiv256(nodes[1] * size);
            offsets[1] = floorDiv256(nodes[2] * size) * stride + floorDiv256(nodes[3] * size);
        }
    }
}

// Runs the tabled trees on the windows centred at `centres`, dropping rejected ones from `active`
// (which keeps its order). Depth is a template argument so the common depths unroll; 0 = any.
template <int Depth>
int32_t runTabledTrees(const SizeScan& scan, const uint8_t* const* centres, int32_t* active, int32_t activeCount,
                       float* sums, float& lastThreshold) {
    const CascadeLayout& layout = *scan.layout;
    const int32_t depth = Depth > 0 ? Depth : layout.depth;
    const int32_t leafCount = 1 << depth;
    const unsigned char* tree = layout.trees;
    const int32_t* offsets = scan.offsets;
    for (int32_t t = 0; t < scan.tabledTrees && activeCount > 0;
         ++t, tree += layout.treeBytes, offsets += 2 * (leafCount - 1)) {
        const unsigned char* leaves = tree + 4 * (leafCount - 1);
        const float threshold = readFloat(leaves + 4 * leafCount);
        int32_t kept = 0;
        for (int32_t a = 0; a < activeCount; ++a) {
            const int32_t i = active[a];
            const uint8_t* centre = centres[i];
            int32_t k = 1;
            for (int32_t level = 0; level < depth; ++level) {
                const int32_t* node = offsets + 2 * (k - 1);
                k = 2 * k + (centre[node[1]] >= centre[node[0]] ? 1 : 0);
            }
            const float sum = sums[i] + readFloat(leaves + 4 * (k - leafCount));
            sums[i] = sum;
            active[kept] = i;
            kept += sum <= threshold ? 0 : 1;
        }
        activeCount = kept;
        lastThreshold = threshold;
    }
    return activeCount;
}

int32_t runTabledTreesAnyDepth(const SizeScan& scan, const uint8_t* const* centres, int32_t* active,
                               int32_t activeCount, float* sums, float& lastThreshold) {
    switch (scan.layout->depth) {
    case 1: return runTabledTrees<1>(scan, centres, active, activeCount, sums, lastThreshold);
    case 2: return runTabledTrees<2>(scan, centres, active, activeCount, sums, lastThreshold);
    case 3: return runTabledTrees<3>(scan, centres, active, activeCount, sums, lastThreshold);
    case 4: return runTabledTrees<4>(scan, centres, active, activeCount, sums, lastThreshold);
    case 5: return runTabledTrees<5>(scan, centres, active, activeCount, sums, lastThreshold);
    case 6: return runTabledTrees<6>(scan, centres, active, activeCount, sums, lastThreshold);
    default: return runTabledTrees<0>(scan, centres, active, activeCount, sums, lastThreshold);
    }
}

void storeCandidate(FaceCandidate* candidates, int32_t capacity, int32_t& count, float row, float col, float size,
                    float score) {
    if (count < capacity)
        candidates[count++] = FaceCandidate{row, col, size, score};
}

// Evaluates the windows of one row at the given column positions, in order, and stores the
// accepted ones.
void scanBatch(const SizeScan& scan, const FaceCascade* cascade, float row, float windowSize,
               const float* columns, int32_t columnCount, FaceCandidate* candidates, int32_t capacity,
               int32_t& count) {
    const int32_t r = static_cast<int32_t>(row);
    const int32_t R = 256 * r, h = 128 * scan.size;
    const bool rowFits = !((R + h) / 256 >= scan.rows || R - h < -255);
    if (!rowFits)
        return;

    const uint8_t* centres[batchCapacity];
    int32_t active[batchCapacity];
    float sums[batchCapacity];
    int32_t activeCount = 0;
    bool tableApplies = R - h >= 0;
    for (int32_t i = 0; i < columnCount; ++i) {
        const int32_t C = 256 * static_cast<int32_t>(columns[i]);
        if ((C + h) / 256 >= scan.cols || C - h < -255)
            continue;
        tableApplies = tableApplies && C - h >= 0;
        centres[i] = scan.pixels + r * scan.stride + C / 256;
        sums[i] = 0.0f;
        active[activeCount++] = i;
    }

    if (!tableApplies) {
        // A window reaching over the top or left edge samples through truncating divisions of
        // negative numerators, which the table does not model: evaluate such batches plainly.
        for (int32_t a = 0; a < activeCount; ++a) {
            const int32_t i = active[a];
            float score;
            if (evaluateWindow(cascade, &score, r, static_cast<int32_t>(columns[i]), scan.size, scan.pixels,
                               scan.rows, scan.cols, scan.stride) == 1)
                storeCandidate(candidates, capacity, count, row, columns[i], windowSize, score);
        }
        return;
    }

    float tabledThreshold = 0.0f;
    activeCount = runTabledTreesAnyDepth(scan, centres, active, activeCount, sums, tabledThreshold);
    for (int32_t a = 0; a < activeCount; ++a) {
        const int32_t i = active[a];
        float sum = sums[i];
        float lastThreshold = tabledThreshold;
        if (finishWindow(*scan.layout, scan.tabledTrees, sum, lastThreshold, R,
                         256 * static_cast<int32_t>(columns[i]), scan.size, scan.pixels, scan.stride))
            storeCandidate(candidates, capacity, count, row, columns[i], windowSize, sum - lastThreshold);
    }
}

}  // namespace

int32_t scanForFaces(FaceCandidate* candidates, int32_t capacity, const FaceCascade* cascade,
                     const uint8_t* pixels, int32_t rows, int32_t cols, int32_t stride, float scaleFactor,
                     float strideFactor, float minSize, float maxSize) {
    if (!(minSize <= maxSize))
        return 0;
    const CascadeLayout layout = layoutOf(cascade);
    const int32_t tabledTrees = layout.nodesPerTree > 0
                                    ? std::min(layout.treeCount, tabledNodeCapacity / layout.nodesPerTree)
                                    : layout.treeCount;
    int32_t offsets[2 * tabledNodeCapacity];
    float columns[batchCapacity];

    int32_t count = 0;
    float s = minSize;
    do {
        const float half = s * 0.5f;
        const float step = std::max(strideFactor * s, 1.0f);
        const float first = half + 1.0f;
        const float lastRow = static_cast<float>(rows) - half - 1.0f;
        const float lastCol = static_cast<float>(cols) - half - 1.0f;
        if (!(lastRow < first)) {
            const SizeScan scan{&layout, pixels, rows, cols, stride, static_cast<int32_t>(s), tabledTrees, offsets};
            tableOffsets(layout, tabledTrees, scan.size, stride, offsets);
            for (float r = first; r <= lastRow; r += step) {
                float c = first;
                while (c <= lastCol) {
                    int32_t columnCount = 0;
                    for (; columnCount < batchCapacity && c <= lastCol; c += step)
                        columns[columnCount++] = c;
                    scanBatch(scan, cascade, r, s, columns, columnCount, candidates, capacity, count);
                }
            }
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
        const float half = s * 0.5f;
        const float step = std::max(strideFactor * s, 1.0f);
        const float first = half + 1.0f;
        const float lastRow = static_cast<float>(rows) - half - 1.0f;
        const float lastCol = static_cast<float>(cols) - half - 1.0f;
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
}  // namespace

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

int32_t labelOverlapGroups(int32_t* labels, const FaceCandidate* candidates, int32_t n) {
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
    for (int32_t g = 1; g <= groups; ++g) {
        float row = 0.0f, col = 0.0f, size = 0.0f, score = 0.0f;
        int32_t members = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (labels[i] == g) {
                row += candidates[i].row;
                col += candidates[i].col;
                size += candidates[i].size;
                score += candidates[i].score;
                ++members;
            }
        }
        const float k = static_cast<float>(members);
        candidates[g - 1] = FaceCandidate{row / k, col / k, size / k, score};
    }
    return groups;
}
