/*
 * Derives bodies from a matte's alpha or from faces, as boxes in fractions of the frame with the
 * origin at the top left. For a matte, the alpha is sampled on a grid of a quarter of the size,
 * touching opaque cells are joined into regions, and each region that is large enough becomes a
 * body, with a head added if no face lies near its top. Without a matte, a body is estimated
 * around and below each face. Results are appended to the caller's lists, which are not cleared,
 * and nothing is kept between calls.
 */
#include "detect/bodies.h"

#include <algorithm>

namespace {

// Bounds (inclusive, in grid cells) and size of one provisional label's region.
struct MatteComponent {
    // The start values describe an empty region: the first cell replaces all four through min and
    // max.
    int32_t minX = 1 << 30;
    int32_t minY = 1 << 30;
    int32_t maxX = -1;
    int32_t maxY = -1;
    int32_t cellCount = 0;
};

// Follows parents to the root and shortens the path on the way by pointing labels at their
// grandparents. With 3 -> 2 -> 1 -> 0, a search from 3 leaves 3 pointing at 1 and returns 0.
int32_t findRoot(std::vector<int32_t>& parent, int32_t x) {
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

// Labels the 4-connected foreground cells; returns the parent list of the provisional labels.
std::vector<int32_t> labelCells(const std::vector<uint8_t>& foreground, int32_t gw, int32_t gh,
                                std::vector<int32_t>& labels) {
    std::vector<int32_t> parent;
    for (int32_t gy = 0; gy < gh; ++gy) {
        for (int32_t gx = 0; gx < gw; ++gx) {
            const int32_t cell = gy * gw + gx;
            if (!foreground[cell])
                continue;
            // The scan runs row by row, so only the cells above and to the left have labels yet.
            // Background cells count as -1, which relies on labels being filled with -1
            // beforehand.
            const int32_t up = gy > 0 ? labels[cell - gw] : -1;
            const int32_t left = gx > 0 ? labels[cell - 1] : -1;
            if (up < 0 && left < 0) {
                labels[cell] = static_cast<int32_t>(parent.size());
                parent.push_back(labels[cell]);
            } else if (up < 0 || left < 0) {
                labels[cell] = up >= 0 ? up : left;
            } else {
                // Two parts of one region meet here, such as the arms of a U labelled 0 and 1. The
                // larger root goes under the smaller, so parents never form a cycle and findRoot
                // ends.
                const int32_t upRoot = findRoot(parent, up);
                const int32_t leftRoot = findRoot(parent, left);
                const int32_t root = std::min(upRoot, leftRoot);
                parent[std::max(upRoot, leftRoot)] = root;
                labels[cell] = root;
            }
        }
    }
    return parent;
}

// Places a head at the top of a region without a face: as wide as a sixth and a half of the
// region's height (square in cells, at most the region's width), centred on the mean column of
// the region's top rows.
bool headFor(const MatteComponent& region, int32_t root, const std::vector<int32_t>& labels, int32_t gw,
             int32_t gh, const Detection& body, Detection& head) {
    const int32_t span = region.maxY - region.minY;
    // About a seventh of the region's height, but at least one row: a span of 13 is 14 rows and
    // gives 2, while 4 rows would otherwise give 0.
    const int32_t bandRows = span <= 12 ? 1 : (span + 1) / 7;
    const int32_t bandEnd = std::min(region.minY + bandRows, gh);
    int32_t count = 0;
    double columnSum = 0.0;
    for (int32_t gy = region.minY; gy < bandEnd; ++gy) {
        for (int32_t gx = region.minX; gx <= region.maxX; ++gx) {
            // The bounds can enclose cells of other regions, so only this root's cells count. The
            // labels must already be resolved to their roots.
            if (labels[gy * gw + gx] == root) {
                ++count;
                columnSum += gx;
            }
        }
    }
    if (count == 0)
        return false;
    const float fgw = static_cast<float>(gw), fgh = static_cast<float>(gh);
    // The factor fgh / fgw turns a fraction of the height into one of the width. On a 480x270
    // grid, a body 0.65 high gives a head 0.05625 wide and 0.1 high, 27 cells each way.
    const float headW = std::min(body.h / 6.5f * fgh / fgw, body.w);
    const float centreX = static_cast<float>(columnSum / count + 0.5) / fgw;
    head = Detection{centreX - 0.5f * headW, body.y, headW, fgw * headW / fgh, Face};
    return true;
}

// Tests the face's centre, not its overlap: it must lie strictly inside the body's box and in the
// top 35% of it.
bool faceInTopOfBody(const std::vector<Detection>& faces, const Detection& body) {
    for (const Detection& face : faces) {
        const float cx = face.x + 0.5f * face.w;
        const float cy = face.y + 0.5f * face.h;
        if (body.x < cx && cx < body.x + body.w && body.y < cy && cy < body.y + 0.35f * body.h)
            return true;
    }
    return false;
}

}  // namespace

void findMatteBodies(const uint8_t* rgbaBottomUp, int32_t width, int32_t height, std::vector<Detection>& faces,
                     std::vector<Detection>& bodies) {
    const int32_t gw = width / 4, gh = height / 4;
    // One sample per 4x4 block, its pixel (2, 2) counted from the block's top-left corner.
    std::vector<uint8_t> foreground(static_cast<size_t>(gw) * gh);
    for (int32_t gy = 0; gy < gh; ++gy) {
        // Rows are stored bottom first, so pixel row 4 * gy + 2 from the top is row height - 3 - 4
        // * gy in memory: 717 for the first grid row at height 720.
        const uint8_t* row = rgbaBottomUp + static_cast<size_t>(height - 3 - 4 * gy) * width * 4;
        for (int32_t gx = 0; gx < gw; ++gx)
            foreground[gy * gw + gx] = row[(4 * gx + 2) * 4 + 3] >= 128;
    }

    std::vector<int32_t> labels(foreground.size(), -1);
    std::vector<int32_t> parent = labelCells(foreground, gw, gh, labels);

    // Indexed by provisional label, but only roots collect cells. Merged labels keep a count of 0
    // and are dropped by the size test below.
    std::vector<MatteComponent> regions(parent.size());
    for (int32_t gy = 0; gy < gh; ++gy) {
        for (int32_t gx = 0; gx < gw; ++gx) {
            int32_t& label = labels[gy * gw + gx];
            if (label < 0)
                continue;
            // The reference writes the root back into the grid, where headFor compares against it.
            label = findRoot(parent, label);
            MatteComponent& region = regions[label];
            region.minX = std::min(region.minX, gx);
            region.minY = std::min(region.minY, gy);
            region.maxX = std::max(region.maxX, gx);
            region.maxY = std::max(region.maxY, gy);
            ++region.cellCount;
        }
    }

    // Regions under 0.4% of the grid are ignored: on 480x270 cells the limit is 518.4, so 519
    // cells pass and 518 don't.
    const float smallest = 0.004f * static_cast<float>(gw * gh);
    const float fgw = static_cast<float>(gw), fgh = static_cast<float>(gh);
    for (size_t id = 0; id < regions.size(); ++id) {
        const MatteComponent& region = regions[id];
        if (static_cast<float>(region.cellCount) < smallest)
            continue;
        const Detection body{region.minX / fgw, region.minY / fgh, (region.maxX - region.minX + 1) / fgw,
                             (region.maxY - region.minY + 1) / fgh, Body};
        bodies.push_back(body);
        // The list also holds heads added for earlier regions in this loop, so one of those can
        // count as this body's face.
        if (faceInTopOfBody(faces, body))
            continue;
        Detection head;
        if (headFor(region, static_cast<int32_t>(id), labels, gw, gh, body, head))
            faces.push_back(head);
    }
}

// Each body is 2.8 face widths wide and 7.5 face heights high, starting slightly above the face
// and cut at the frame's edges. A face at (0.4, 0.2) sized 0.1 x 0.2 gives left 0.31, top 0.17,
// width 0.28 and, cut at the bottom, height 0.83.
void bodiesFromFaces(const std::vector<Detection>& faces, std::vector<Detection>& bodies) {
    for (const Detection& face : faces) {
        const float cx = face.w * 0.5f + face.x;
        const float halfWidth = face.w * 2.8f * 0.5f;
        const float top = face.y - face.h * 0.15f;
        const float left = cx - halfWidth > 0.0f ? cx - halfWidth : 0.0f;
        const float clippedTop = top > 0.0f ? top : 0.0f;
        // Sizes are measured from the clipped left and top, so cutting an edge shortens the box
        // instead of shifting its far side.
        bodies.push_back(Detection{left, clippedTop, std::min(cx + halfWidth, 1.0f) - left,
                                   std::min(top + face.h * 7.5f, 1.0f) - clippedTop, Body});
    }
}
