// The CPU side of the composite pass: the look read from the parameters, and the one record that
// mirrors the composite shader's uniforms, filled from the box layout and the frame.
#pragma once

#include "framework/mire_base.h"
#include "track/box_layout.h"
#include "track/frame_values.h"
#include "track/options.h"
#include "track/parameters.h"

// The parameters the pass reads, already read by the reading rules; a new record holds the defaults.
struct CompositeLook {
    BoxStyle style = parameterDefault::Style;
    FrameShape shape = parameterDefault::FrameShape;
    ShapeFit fit = parameterDefault::ShapeFit;
    Background background = parameterDefault::Background;
    bool labels = parameterDefault::Labels;
    float thickness = parameterDefault::Thickness;  // pixels at 1080 lines
    float padding = parameterDefault::Padding;      // pixels at 1080 lines
    float labelSize = parameterDefault::LabelSize;
    float dimAmount = parameterDefault::DimAmount;
    float boxFill = parameterDefault::BoxFill;
    CensorMode censor = parameterDefault::Censor;
    CensorType censorType = parameterDefault::CensorType;
    float cornerRound = parameterDefault::CornerRound;
};

struct UniformVec2 {
    float x, y;
};

// Every uniform of fs_composite as the shader receives it (render/composite_uniform_list.inc).
struct CompositeUniforms {
#define COMPOSITE_UNIFORM(Type, field, glslName, initial) Type field = initial;
#define COMPOSITE_BOX_ARRAY(field, glslName) const float* field = nullptr;
#include "render/composite_uniform_list.inc"
};

// Pixels per label font cell: whole pixels keep the glyphs crisp.
float labelCellSize(float labelSize, float s);

// The uniforms of one frame, without a blurred copy (useCensorBlur sets the censor's). The record
// points into `layout`, which must outlive its sending.
CompositeUniforms compositeUniforms(const BoxLayout& layout, const FrameColors& colors, const CompositeLook& look,
                                    const FrameValues& frame, float time);
