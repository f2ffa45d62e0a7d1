// The composite pass: boxes, labels, fill, censoring and background in one full-screen draw.
#pragma once

#include "platform/gl.h"

#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "track/box_layout.h"
#include "track/frame_values.h"

// The parameters the pass reads, already read by the reading rules (options rounded).
struct CompositeLook {
    int style = 0;       // 0 Box, 1 Corners, 2 Tracker, 3 Dashed
    int shape = 0;       // "Frame Shape" index 0..20
    int fit = 0;         // 0 Keep Ratio, 1 Stretch
    int background = 0;  // 0 Full, 1 Cutout, 2 Dim, 3 Graphics Only
    bool labels = true;
    float thickness = 2.0f;  // pixels at 1080 lines
    float padding = 0.0f;    // pixels at 1080 lines
    float labelSize = 1.0f;
    float dimAmount = 0.25f;
    float boxFill = 0.0f;
    int censor = 0;      // 0 Off, 1 Inside Boxes, 2 Outside Boxes
    int censorType = 7;  // 0..6 blur kinds, 7 Pixelate, 8 Hex Pixelate, 9 Black Bar
    float cornerRound = 0.0f;
};

// Pixels per label font cell: whole pixels keep the glyphs crisp.
float labelCellSize(float labelSize, float s);

// Sets every uniform of the composite program, which must be in use; binds nothing.
void setCompositeUniforms(ffglex::FFGLShader& program, const BoxLayout& layout, const FrameColors& colors,
                          const CompositeLook& look, const FrameValues& frame, float time, GLuint blurTexture);

// Draws into the bound framebuffer and viewport: the input on unit 0, the blur texture (the input
// when it is 0) on unit 1. Afterwards no program or texture is bound and unit 0 is active.
void drawCompositePass(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad, const BoxLayout& layout,
                       const FrameColors& colors, const CompositeLook& look, const FrameValues& frame, float time,
                       GLuint blurTexture);
