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

// Every uniform of fs_composite as the shader receives it, in the order they are sent; the
// shader's own name stands beside each field.
struct CompositeUniforms {
    int inputUnit = 0;               // uTex
    float maxU = 1.0f, maxV = 1.0f;  // uMaxUV
    float width = 1.0f, height = 1.0f;  // uRes
    const float* boxes = nullptr;    // uBoxes: boxCount vec4, owned by the BoxLayout
    const float* info = nullptr;     // uInfo: boxCount vec4, owned by the BoxLayout
    int boxCount = 0;                // uNB
    int style = 0;                   // uStyle
    int shape = 0;                   // uShape
    int fit = 0;                     // uFit
    int background = 0;              // uBg
    int labels = 0;                  // uLabel
    float thickness = 0.0f;          // uThick, pixels
    float padding = 0.0f;            // uPad, pixels
    float labelCell = 1.0f;          // uLS, pixels per font cell
    float dimAmount = 0.0f;          // uDim
    float boxFill = 0.0f;            // uFill
    mire::Color faceColor{};         // uFaceCol
    mire::Color bodyColor{};         // uBodyCol
    float time = 0.0f;               // uTime
    int blurUnit = 1;                // uBlur
    int censor = 0;                  // uCensor
    int censorType = 0;              // uCType
    float pixelCell = 2.0f;          // uPixel
    int hasBlur = 0;                 // uHasBlur
    float cornerRound = 0.0f;        // uRound
};

// Pixels per label font cell: whole pixels keep the glyphs crisp.
float labelCellSize(float labelSize, float s);

// The uniforms of one frame. The record points into `layout`, which must outlive its sending.
CompositeUniforms compositeUniforms(const BoxLayout& layout, const FrameColors& colors, const CompositeLook& look,
                                    const FrameValues& frame, float time, bool hasBlur);
