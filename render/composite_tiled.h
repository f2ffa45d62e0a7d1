// The composite pass as the frame draws it: the same full-screen quad and shader, drawn once per
// group of tiles with the scissor test, each group with only the boxes that reach it, in
// compile-time variants that leave out what a group does not use. The quad's geometry is the one
// full draw's, so every pixel is interpolated and shaded exactly as by drawCompositePass.
#pragma once

#include "platform/gl.h"

#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "render/composite_pass.h"
#include "render/composite_tiles.h"

// Tiles of this many pixels: small enough to follow a box's reach, large enough that the lists
// and the rectangles stay few.
inline constexpr int compositeTileSize = 128;

// Lists of up to this many boxes get a variant with the count fixed; longer lists use the shader
// as it stands.
inline constexpr int fixedBoxCountVariants = 2;

// The censor kinds as the composite shader tells them apart: Pixelate, Hex Pixelate, Black Bar,
// and the seven blur kinds, which all sample uBlur.
inline constexpr int tileCensorKinds = 4;

struct CompositeVariants {
    CompositeProgram fixedCount[fixedBoxCountVariants];  // exactly 1, 2, ... boxes
    // The same for "Rectangle", the default shape, which needs none of the shape catalogue.
    CompositeProgram rectangleFixedCount[fixedBoxCountVariants];
    CompositeProgram rectangleAnyCount;
    CompositeProgram noBoxesUncensored;                  // no box and nothing censored
    CompositeProgram noBoxesCensored[tileCensorKinds];   // no box, censored everywhere ("Outside Boxes")
};

// Builds every variant from the composite body, then draws each of them and `anyCount` once into
// a 1 x 1 target, so that a driver that compiles on first use does so here and not in a frame.
bool initialiseCompositeVariants(CompositeVariants& variants, const CompositeProgram& anyCount,
                                 const char* compositeBody, const ffglex::FFGLScreenQuad& quad);
void releaseCompositeVariants(CompositeVariants& variants);

// How far the frame's boxes reach, from its uniforms.
BoxReachLook boxReachLook(const CompositeUniforms& uniforms);

// Draws the frame into the bound framebuffer and viewport, which is the tiling's width x height, as
// drawCompositePass would with the same uniforms. `anyCount` is the shader as it stands
// and `copy` the plain copy program (uTex, uMaxUV), used where a tile's output is its input.
// Afterwards no program or texture is bound, unit 0 is active and the scissor test is off with
// its box as before.
void drawCompositeTiled(const CompositeProgram& anyCount, const CompositeVariants& variants, ffglex::FFGLShader& copy,
                        const ffglex::FFGLScreenQuad& quad, const CompositeTiling& tiling, const BoxLayout& layout,
                        const CompositeUniforms& uniforms, GLuint inputTexture, GLuint blurTexture);
