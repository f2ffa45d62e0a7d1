// The censor blur chain: a blurred, reduced copy of the input for the blur-based censor kinds.
// The input is first reduced by 2, 4, 8 or 16; "Gaussian" then runs a dual-filter pyramid, the
// other kinds one pass of the blur shader. Every pass draws only what the composite will take
// (render/blur_regions.h). When a pass cannot be drawn the chain fails closed: the caller covers
// the censored area with black instead, and the host's log hears why once.
#pragma once

#include "platform/gl.h"

#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "render/blur_regions.h"
#include "render/composite_uniforms.h"
#include "render/render_target.h"
#include "track/frame_values.h"
#include "track/options.h"

// Sent to the host log, once per instance and reason, when the chain cannot run.
inline constexpr const char* blurProgramMissingMessage =
    "Mireline: censor blur program missing; censoring with black";
inline constexpr const char* blurTargetFailedMessage =
    "Mireline: censor blur render target could not be made; censoring with black";

// The chain's render targets, all GL_RGBA8; they persist between frames and are reused.
struct BlurBank {
    RenderTarget reduceTargets[3];
    RenderTarget pyramidLevels[7];
    RenderTarget blurOutput;
    unsigned failuresLogged = 0;  // a bit per BlurFailure already sent to the log
};

void releaseBlurBank(BlurBank& bank);

// The programs and the quad the chain draws with; all owned by the effect.
struct BlurPrograms {
    ffglex::FFGLShader& downsample;
    ffglex::FFGLShader& dualFilter;
    ffglex::FFGLShader& blur;
    const ffglex::FFGLScreenQuad& quad;
};

// What the chain is asked to make: by default the whole frame, "Motion" horizontal, "Zoom" and
// "Spin" around the middle.
struct CensorBlurRequest {
    CensorBlurRequest(const InputTexture& source, float W, float H, CensorType type, float R)
        : source(source), W(W), H(H), type(type), R(R) {}

    InputTexture source;         // the host's input texture
    float W = 1.0f, H = 1.0f;    // output size, pixels
    CensorType type = CensorType::Gaussian;
    float R = 1.0f;              // radius, output pixels
    float angle = 0.0f;          // "Motion" direction, radians
    float centreX = 0.5f, centreY = 0.5f;  // "Zoom" and "Spin" centre, 0..1 of the output
    BlurCoverage coverage;       // where the composite takes the blur
};

enum class BlurFailure { None, Program, RenderTarget };

struct CensorBlurResult {
    GLuint texture = 0;  // the blurred copy; 0 when the kind needs none or the chain failed
    BlurFailure failure = BlurFailure::None;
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

// How far a kind's taps reach from the pixel they blur, along either axis, in output pixels.
float blurTapReach(CensorType type, float R);

// Makes the blurred copy. On return the last pass's framebuffer and viewport are still bound, unit
// 0 holds its source, no program is bound, the scissor test is off and the scissor box is as it
// was.
CensorBlurResult renderCensorBlur(BlurBank& bank, BlurPrograms& programs, const CensorBlurRequest& request);

// Hands the chain's result to the composite: the blur where there is one, and black where a blur
// was wanted but could not be made.
void useCensorBlur(CompositeUniforms& uniforms, const CensorBlurResult& blur);
