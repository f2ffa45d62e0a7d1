// The censor blur chain: a blurred, reduced copy of the whole input for the blur-based censor kinds.
// The input is first reduced by 2, 4, 8 or 16; "Gaussian" then runs a dual-filter pyramid, the
// other kinds one pass of the blur shader.
#pragma once

#include <GL/glew.h>

#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "render/render_target.h"
#include "track/frame_values.h"
#include "track/options.h"

// The chain's render targets, all GL_RGBA8; they persist between frames and are reused.
struct BlurBank {
    RenderTarget reduceTargets[3];
    RenderTarget pyramidLevels[7];
    RenderTarget blurOutput;
};

void releaseBlurBank(BlurBank& bank);

// The programs and the quad the chain draws with; all owned by the effect.
struct BlurPrograms {
    ffglex::FFGLShader& downsample;
    ffglex::FFGLShader& dualFilter;
    ffglex::FFGLShader& blur;
    const ffglex::FFGLScreenQuad& quad;
};

// The chain's reference scale: outputs up to 1920 x 1080 (or as wide as a 16:9 frame of their
// height) count as 1, larger ones proportionally more.
float censorReferenceScale(float W, float H);

// The reduction factor (2, 4, 8 or 16) for a censor kind at radius R on an output W pixels wide.
int censorReductionFactor(CensorType type, float R, float W, float scale);

// Levels of the "Gaussian" pyramid, 1..7, for radius R after a reduction by F.
int pyramidLevelCount(float R, int F);

// One pyramid step: integer halving, with sizes of 3 or less going straight to 1.
inline int halvedSize(int size) { return size > 3 ? size / 2 : 1; }

struct ReducedFrame {
    GLuint texture = 0;
    int width = 0, height = 0;
};

// Box-reduces the input by F (at most three passes of 2x or 4x) into the reduce targets, sized
// from W x H. False when a target cannot be made.
bool reduceSource(BlurBank& bank, BlurPrograms& programs, const InputTexture& source, float W, float H, int F,
                  ReducedFrame& out);

// Makes the blurred copy and returns its texture; 0 when nothing usable was made or the kind needs
// no chain (needsBlurChain). On return the
// last pass's framebuffer and viewport are still bound, unit 0 holds its source and no program is
// bound.
GLuint renderCensorBlur(BlurBank& bank, BlurPrograms& programs, const InputTexture& source, float W, float H,
                        CensorType type, float R, float scale, float angle, float centreX, float centreY);
