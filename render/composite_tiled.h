// The composite pass as the frame draws it: the same full-screen quad and shader text, but each
// tile rectangle gets only the boxes that reach it, and the rectangles go in batches, one draw call
// each: a geometry stage emits the quad's triangles once per rectangle of the batch, through a
// viewport index whose scissor is that rectangle. The triangles are the one full draw's, so every
// pixel is interpolated and shaded exactly as by drawCompositePass. Compile-time variants leave out
// what a group of rectangles does not use.
#pragma once

#include "platform/gl.h"

#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "render/composite_pass.h"
#include "render/composite_tiles.h"
#include "track/options.h"

// Tiles of this many pixels: small enough that a box's tiles stay close to its reach (on llvmpipe
// their area is what the pass costs), large enough that the lists and the rectangles stay few.
inline constexpr int compositeTileSize = 16;

// The censor kinds as the composite shader tells them apart: every kind it draws alone, and one
// family for the kinds of the blur chain (needsBlurChain), which it only samples from uBlur.
constexpr int censorFamily(CensorType type) {
    if (needsBlurChain(type))
        return 0;
    int family = 1;
    for (int k = 0; k < static_cast<int>(type); ++k)
        family += needsBlurChain(static_cast<CensorType>(k)) ? 0 : 1;
    return family;
}
inline constexpr int tileCensorKinds = censorFamily(CensorType::Count);

// A program of the tiled pass and where its batch uniforms live.
struct TiledProgram {
    CompositeProgram composite;  // the copy program has only uTex and uMaxUV of these
    GLint tileBoxes = -1;        // uvec2 per rectangle: bit i for box i
    GLint tileCount = -1;        // rectangles in the batch
};

struct CompositeVariants {
    TiledProgram anyCount;           // the shader as it stands
    TiledProgram rectangleAnyCount;  // "Rectangle", the default shape, needs none of the shape catalogue
    // Boxes that only make the censor's mask (boxesOnlyMask), per censor family: any shape, "Rectangle".
    TiledProgram maskOnly[tileCensorKinds];
    TiledProgram rectangleMaskOnly[tileCensorKinds];
    TiledProgram noBoxesUncensored;                  // no box and nothing censored
    TiledProgram noBoxesCensored[tileCensorKinds];   // no box, censored everywhere ("Outside Boxes")
    TiledProgram copy;                               // where a rectangle's output is its input
};

// Builds every variant from the composite body and the copy body. They are not drawn here: a
// software rasteriser finishes compiling a variant in the first frame that uses it (a one-off
// stall there), because warm-up draws of these geometry-stage programs into a throwaway target made
// Mesa 22's llvmpipe lose track of its own allocations.
bool initialiseCompositeVariants(CompositeVariants& variants, const char* compositeBody, const char* copyBody);
void releaseCompositeVariants(CompositeVariants& variants);

// Without a box a pixel's mask is 0: "Inside Boxes" (or no censor) leaves it as it is, and with the
// "Full" background the output there is the input; "Outside Boxes" censors it fully.
inline bool boxlessPixelsAreInput(CensorMode censor, Background background) {
    return censor != CensorMode::OutsideBoxes && background == Background::Full;
}

// With both colours fully transparent a box's fill, outline and label add nothing (each is drawn
// with the colour's alpha as its weight): the boxes only say where the censor goes.
inline bool boxesOnlyMask(const CompositeUniforms& uniforms) {
    return uniforms.faceColor.a == 0.0f && uniforms.bodyColor.a == 0.0f;
}

// Which of the tiling's rectangles a draw covers.
enum class FrameArea {
    Whole,     // every pixel of the output
    BoxTiles,  // only the rectangles that boxes reach; the rest of the output keeps what it held
};

// How far the frame's boxes reach, from its uniforms.
BoxReachLook boxReachLook(const CompositeUniforms& uniforms);

// Draws the frame into the bound framebuffer and viewport, which is the tiling's width x height, as
// drawCompositePass would with the same uniforms, over the whole output or only the box tiles.
// Afterwards no program or texture is bound, unit 0 is active, the scissor test is off and every
// viewport and scissor box is the one that was set.
void drawCompositeTiled(const CompositeVariants& variants, const ffglex::FFGLScreenQuad& quad,
                        const CompositeTiling& tiling, const CompositeUniforms& uniforms,
                        GLuint inputTexture, GLuint blurTexture, FrameArea area = FrameArea::Whole);
