#include "render/composite_pass.h"

#include <algorithm>
#include <cmath>

#include "ffgl/ffglex/ffgl_scoped_bindings.h"

namespace {
void setColor(ffglex::FFGLShader& program, const char* name, const mire::Color& c) {
    program.Set(name, c.r, c.g, c.b, c.a);
}
}  // namespace

float labelCellSize(float labelSize, float s) { return std::max(std::floor(1.6f * labelSize * s + 0.5f), 1.0f); }

void setCompositeUniforms(ffglex::FFGLShader& program, const BoxLayout& layout, const FrameColors& colors,
                          const CompositeLook& look, const FrameValues& frame, float time, GLuint blurTexture) {
    program.Set("uTex", 0);
    program.Set("uMaxUV", frame.input.maxU, frame.input.maxV);
    program.Set("uRes", frame.W, frame.H);
    if (layout.count > 0) {
        glUniform4fv(program.FindUniform("uBoxes"), layout.count, layout.boxes);
        glUniform4fv(program.FindUniform("uInfo"), layout.count, layout.info);
    }
    program.Set("uNB", layout.count);
    program.Set("uStyle", look.style);
    program.Set("uShape", look.shape);
    program.Set("uFit", look.fit);
    program.Set("uBg", look.background);
    program.Set("uLabel", look.labels ? 1 : 0);
    program.Set("uThick", look.thickness * frame.s);
    program.Set("uPad", look.padding * frame.s);
    program.Set("uLS", labelCellSize(look.labelSize, frame.s));
    program.Set("uDim", look.dimAmount);
    program.Set("uFill", look.boxFill);
    setColor(program, "uFaceCol", colors.face);
    setColor(program, "uBodyCol", colors.body);
    program.Set("uTime", time);
    program.Set("uBlur", 1);
    // Without a box there is nothing to censor, not even outside.
    program.Set("uCensor", layout.count > 0 ? look.censor : 0);
    program.Set("uCType", look.censorType);
    program.Set("uPixel", std::max(frame.R, 2.0f));
    program.Set("uHasBlur", blurTexture != 0 ? 1 : 0);
    program.Set("uRound", look.cornerRound);
}

void drawCompositePass(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad, const BoxLayout& layout,
                       const FrameColors& colors, const CompositeLook& look, const FrameValues& frame, float time,
                       GLuint blurTexture) {
    ffglex::ScopedShaderBinding use(program.GetGLID());
    ffglex::ScopedTextureBinding input(GL_TEXTURE0, frame.input.handle);
    ffglex::ScopedTextureBinding blur(GL_TEXTURE1, blurTexture != 0 ? blurTexture : frame.input.handle);
    setCompositeUniforms(program, layout, colors, look, frame, time, blurTexture);
    ffglex::drawScreenQuad(quad);
}
