// Splits the output into tiles and gives each tile only the boxes that can reach it, so the
// composite shader's box loop runs over the area a box covers instead of the whole screen.
#pragma once

#include <cstdint>
#include <vector>

#include "track/box_layout.h"

// Tile rectangles drawn by one draw call, each through its own viewport index and scissor: the
// number of viewports every OpenGL 4.1 implementation has.
inline constexpr int tileBatchRects = 16;

// The label plate of the composite shader, in font cells; the shader reads them from the #define
// block (LABEL_PLATE_CELLS_WIDE, LABEL_PLATE_CELLS_HIGH).
inline constexpr float labelPlateCellsWide = 137.0f;
inline constexpr float labelPlateCellsHigh = 8.0f;
// Pixels beyond the padded box and the stroke width that a box's outline and plate may still touch
// (REACH_MARGIN in the shader's bounds test).
inline constexpr float reachMargin = 2.0f;

// What decides how far a box's work reaches, in output pixels (the shader's uPad, uThick, uLS, uLabel).
struct BoxReachLook {
    float padding = 0.0f;
    float thickness = 0.0f;
    float labelCell = 1.0f;
    bool labels = false;
};

struct PixelRect {
    float x0, y0, x1, y1;  // inclusive bounds of the pixel centres that may be reached
};

// The pixels for which the shader does not skip box i: the same bounds test, widened by a pixel
// for rounding. An empty rectangle (x0 > x1 or y0 > y1) reaches no pixel.
PixelRect boxReach(const BoxLayout& layout, int i, const BoxReachLook& look);

// A rectangle of whole tiles in output pixels, origin bottom-left.
struct TileRect {
    int x, y, width, height;
};

// A list holds one bit per box, here and in the shader's uvec2.
static_assert(maxShownBoxes <= 64, "tile box lists are 64-bit masks");

// One list of the tiled pass: the boxes (bit i for box i, drawn in list order) and the range of
// rectangles that share exactly that list.
struct TileDraw {
    uint64_t boxes = 0;
    int firstRect = 0;
    int rectCount = 0;
};

// Tiles of one list merged so far: tile indices, x1 and y1 exclusive.
struct TileRun {
    int x0, x1, y0, y1;
    uint64_t boxes;
};

struct CompositeTiling {
    std::vector<TileDraw> draws;  // ordered by box list; the empty list, if any, comes first
    std::vector<TileRect> rects;
    // Working lists kept from frame to frame, so a frame allocates nothing once they have grown.
    std::vector<uint64_t> tileLists;
    std::vector<TileRun> runsDone, runsOpen, runsNext;
};

// Covers a width x height output with tiles of tileSize pixels (the last row and column may be
// smaller), merges neighbouring tiles with the same box list into rectangles and groups them by
// list. Every output pixel lies in exactly one rectangle.
void tileComposite(const BoxLayout& layout, const BoxReachLook& look, int width, int height, int tileSize,
                   CompositeTiling& out);

