// Where the censor blur chain has to draw. The composite takes the blurred picture only where its
// censor mask is above 0; that area, traced back through every pass of the chain (each pass needs
// of its source what its taps and their bilinear filtering reach), is all the chain must make. With
// "Outside Boxes" the mask reaches the whole frame, and so does the chain.
#pragma once

#include "render/composite_tiles.h"
#include "render/composite_uniforms.h"
#include "track/box_layout.h"
#include "track/options.h"

// The output pixels whose censored colour comes from the blur, as rectangles of pixel centres in
// composite coordinates (origin at the viewport's bottom-left); the whole frame when `everywhere`.
struct BlurCoverage {
    bool everywhere = true;
    PixelRect rects[maxShownBoxes];
    int count = 0;
};

// The coverage of a frame's composite: around each box, the pixels where its mask can be above 0.
BlurCoverage censorCoverage(const BoxLayout& layout, const CompositeUniforms& uniforms);

struct TargetSize {
    int width, height;
};

// Texels of a target, inclusive bounds, origin bottom-left.
struct TexelRect {
    int x0, y0, x1, y1;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// The part of a target a pass draws: a few rectangles, which may overlap.
struct TexelRegion {
    TexelRect rects[maxShownBoxes];
    int count = 0;
};

// The texels of a target of `size` whose centres lie within the coverage; rectangles that reach no
// pixel of the output are left out.
TexelRegion coveredTexels(const BlurCoverage& coverage, float W, float H, TargetSize size);

// The texels of `source` that a full-screen pass into `dest` reads while drawing `region`: each
// pixel's taps reach up to (reachU, reachV) in texture coordinates around its own, and each tap
// reads the 2 x 2 texels around it.
TexelRegion sourceTexels(const TexelRegion& region, TargetSize dest, TargetSize source, float reachU,
                         float reachV);

// Joins rectangles where one draw of their bounds costs no more than drawing them apart.
void mergeRegion(TexelRegion& region);
