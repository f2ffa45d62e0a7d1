// The effect's drawing of one frame, from the boxes to show to the pixels: box layout, composite
// uniforms, censor blur chain, composite pass, data lines. The plugin draws its tracked targets with
// it and the anonymiser a clip's tracks, so both give the same pixels for the same boxes and look.
#pragma once

#include "platform/gl.h"

#include <vector>

#include "ffgl/ffgl_abi.h"
#include "ffgl/ffglex/ffgl_gl_names.h"
#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "render/censor_blur.h"
#include "render/composite_tiled.h"
#include "render/line_pass.h"
#include "render/shader_sources.h"
#include "track/box_layout.h"
#include "render/composite_uniforms.h"
#include "track/options.h"
#include "track/parameters.h"
#include "track/target.h"

// The GL objects the drawing uses, owned by the caller.
struct FrameDrawing {
    ffglex::FFGLShader lineProgram, downsampleProgram, dualFilterProgram, blurProgram;
    CompositeVariants compositeVariants;  // the composite pass's programs
    CompositeTiling compositeTiling;      // this frame's tiles, kept to reuse their storage
    BlurBank blurBank;                    // pyramidLevels, reduceTargets and blurOutput
    LineBuffers lineBuffers;
};

// Everything the drawing reads from the parameters, already read by the reading rules; a new record
// holds the defaults.
struct FrameLook {
    CompositeLook composite;
    FrameColors colors{parameterDefault::FaceColor, parameterDefault::BodyColor, parameterDefault::LineColor};
    LineLook line;
    LineLayout lines = parameterDefault::Lines;
    LinkFilter link = parameterDefault::Link;
    int lineBundle = parameterDefault::LineBundle;
    float lineWidth = parameterDefault::LineWidth;
    bool pixelSnap = parameterDefault::PixelSnap;
    float censorAmount = parameterDefault::CensorAmount;
};

// The framebuffer and viewport a frame is drawn into.
struct FrameOutput {
    ffglex::FramebufferName framebuffer;
    FFGLViewportStruct viewport{};
};

// Builds the line, blur and composite programs and the line buffers; false at the first program
// that fails (what was made stays for releaseFrameDrawing).
bool initialiseFrameDrawing(FrameDrawing& drawing, const ProgramTexts& texts);
// Releases every GL object; safe on a drawing never or partly initialised, and twice.
void releaseFrameDrawing(FrameDrawing& drawing);

// Whether drawFrame with no target draws its input unchanged: then the composite copies every pixel
// and there are no lines to draw.
inline bool frameWithoutTargetsIsInput(const FrameLook& look) {
    return boxlessPixelsAreInput(look.composite.censor, look.composite.background);
}

// Whether drawFrame draws its input unchanged everywhere outside the tiles its boxes reach: the
// boxless tiles copy it and there are no lines. Then FrameArea::BoxTiles over an output that holds
// the input gives the whole frame.
inline bool frameOutsideBoxTilesIsInput(const FrameLook& look) {
    return frameWithoutTargetsIsInput(look) && look.lines == LineLayout::Off;
}

// The frame values of an output: W x H from the viewport (0 counts as 1), s and the censor radius.
FrameValues frameValuesFor(const InputTexture& input, const FFGLViewportStruct& viewport, float censorAmount);

// Draws the shown targets (largest first, at most maxShownBoxes) over the input into the output.
// `FrameArea::BoxTiles` draws only the rectangles of drawing.compositeTiling that boxes reach, where
// frameOutsideBoxTilesIsInput allows it, and the whole output otherwise; the area drawn is returned.
// Afterwards the output framebuffer is bound with its viewport, and no program, texture, vertex
// array or array buffer is bound.
FrameArea drawFrame(FrameDrawing& drawing, const ffglex::FFGLScreenQuad& quad,
                    const std::vector<const Target*>& shown, const FrameLook& look, const FrameValues& frame,
                    float time, const FrameOutput& output, FrameArea area = FrameArea::Whole);
