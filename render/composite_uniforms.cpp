/*
 * Gathers one frame's box layout, colours, look and frame values into the record of composite
 * shader uniforms, turning enums and flags into ints and scaling pixel lengths to the output.
 */
#include "render/composite_uniforms.h"

#include <algorithm>
#include <cmath>

// Rounds to the nearest whole pixel and stops at 1: a labelSize of 1 gives floor(2.1) = 2 at scale
// 1, and floor(0.82) = 0, raised to 1, at scale 0.2.
float labelCellSize(float labelSize, float s) { return std::max(std::floor(1.6f * labelSize * s + 0.5f), 1.0f); }

CompositeUniforms compositeUniforms(const BoxLayout& layout, const FrameColors& colors, const CompositeLook& look,
                                    const FrameValues& frame, float time) {
    CompositeUniforms u;
    u.maxUV = {frame.input.maxU, frame.input.maxV};
    u.resolution = {frame.width, frame.height};
    u.boxes = layout.boxes;
    u.info = layout.info;
    u.boxCount = layout.count;
    u.style = static_cast<int>(look.style);
    u.shape = static_cast<int>(look.shape);
    u.fit = static_cast<int>(look.fit);
    u.background = static_cast<int>(look.background);
    u.labels = look.labels ? 1 : 0;
    u.thickness = look.thickness * frame.scale;
    u.padding = look.padding * frame.scale;
    u.labelCell = labelCellSize(look.labelSize, frame.scale);
    u.dimAmount = look.dimAmount;
    u.boxFill = look.boxFill;
    u.faceColor = colors.face;
    u.bodyColor = colors.body;
    u.time = time;
    // Without a box there is nothing to censor, not even outside.
    u.censor = layout.count > 0 ? static_cast<int>(look.censor) : 0;
    u.censorType = static_cast<int>(look.censorType);
    // At least 2 pixels, even at radius zero.
    u.pixelCell = std::max(frame.censorRadius, 2.0f);
    u.cornerRound = look.cornerRound;
    return u;
}
