// The display list as the composite pass reads it: boxes in composition pixels (origin bottom-left,
// y up) and, per box, the id, kind and presence.
#pragma once

#include <vector>

#include "framework/mire_base.h"
#include "track/options.h"
#include "track/target.h"

struct BoxLayout {
    float boxes[maxShownBoxes * 4];  // x0, y0, x1, y1: left, bottom, right, top edge
    float info[maxShownBoxes * 4];   // id, kind, opacity, 0
    int count = 0;
};

// Lays out the display list in order (box 0 is the first entry) on a W x H composition. Boxes are
// not clamped to the frame; with pixelSnap every edge is rounded to the nearest whole pixel.
void layoutBoxes(const std::vector<const Target*>& displayList, float W, float H, bool pixelSnap, BoxLayout& out);

// The colours of one frame, alpha clamped to 0..1.
struct FrameColors {
    mire::Color face, body, line;
};

mire::Color clampAlpha(mire::Color color);
