#include "render/censor_blur.h"

#include <algorithm>
#include <cmath>

namespace {

void drawInto(const RenderTarget& target, const ffglex::FFGLScreenQuad& quad) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
    ffglex::drawScreenQuad(quad);
}

void bindSource(GLuint texture) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
}

GLuint blurOnePass(BlurBank& bank, BlurPrograms& programs, const ReducedFrame& reduced, float W, float H,
                   CensorType type,
                   float R, float angle, float centreX, float centreY) {
    ffglex::FFGLShader& program = programs.blur;
    glUseProgram(program.GetGLID());
    bindSource(reduced.texture);
    program.Set("uTex", 0);
    program.Set("uRes", W, H);
    program.Set("uType", static_cast<int>(type));
    program.Set("uR", type == CensorType::Spin ? R * 0.5f : R);
    program.Set("uAng", angle);
    program.Set("uCenter", centreX, centreY);
    program.Set("uSeed", 0.0f);
    drawInto(bank.blurOutput, programs.quad);
    glUseProgram(0);
    return bank.blurOutput.texture;
}

GLuint dualFilterPyramid(BlurBank& bank, BlurPrograms& programs, const ReducedFrame& reduced, float R, int F) {
    ffglex::FFGLShader& program = programs.dualFilter;
    const int N = pyramidLevelCount(R, F);
    glUseProgram(program.GetGLID());
    program.Set("uTex", 0);

    GLuint source = reduced.texture;
    int sourceWidth = reduced.width, sourceHeight = reduced.height;
    int levels = 0;
    for (int i = 0; i < N; ++i) {
        RenderTarget& level = bank.pyramidLevels[i];
        if (!level.ensure(halvedSize(sourceWidth), halvedSize(sourceHeight), GL_RGBA8)) {
            if (i == 0) {
                // Without a single level the reduced frame is the softest picture there is.
                glUseProgram(0);
                return reduced.texture;
            }
            break;
        }
        bindSource(source);
        program.Set("uTexel", 1.0f / static_cast<float>(sourceWidth), 1.0f / static_cast<float>(sourceHeight));
        program.Set("uUp", 0);
        drawInto(level, programs.quad);
        source = level.texture;
        sourceWidth = level.width;
        sourceHeight = level.height;
        levels = i + 1;
    }

    for (int j = levels - 1; j >= 0; --j) {
        const RenderTarget& from = bank.pyramidLevels[j];
        const RenderTarget& to = j == 0 ? bank.blurOutput : bank.pyramidLevels[j - 1];
        bindSource(from.texture);
        program.Set("uTexel", 1.0f / static_cast<float>(from.width), 1.0f / static_cast<float>(from.height));
        program.Set("uUp", 1);
        drawInto(to, programs.quad);
    }
    glUseProgram(0);
    return bank.blurOutput.texture;
}

}  // namespace

void releaseBlurBank(BlurBank& bank) {
    for (RenderTarget& level : bank.pyramidLevels)
        level.release();
    for (RenderTarget& reduce : bank.reduceTargets)
        reduce.release();
    bank.blurOutput.release();
}

float censorReferenceScale(float W, float H) { return std::max(std::min(W, H * 1.7778f) / 1920.0f, 1.0f); }

int censorReductionFactor(CensorType type, float R, float W, float scale) {
    if (type == CensorType::Gaussian)
        return R >= 24.0f * scale ? 4 : 2;
    // Enough reduction to keep the tap spacing near 12 reduced pixels, but never below 64 wide.
    int F = 2;
    for (int i = 0; i < 3; ++i) {
        if (R / static_cast<float>(F) > 12.0f && W / static_cast<float>(2 * F) >= 64.0f)
            F *= 2;
        else
            break;
    }
    return F;
}

int pyramidLevelCount(float R, int F) {
    const float x = R / static_cast<float>(F) / 1.5f;
    if (x < 1.0f)
        return 1;
    const int n = static_cast<int>(std::ceil(std::log2(x)));
    return n < 1 ? 1 : (n > 7 ? 7 : n);
}

bool reduceSource(BlurBank& bank, BlurPrograms& programs, const InputTexture& source, float W, float H, int F,
                  ReducedFrame& out) {
    ffglex::FFGLShader& program = programs.downsample;
    glUseProgram(program.GetGLID());
    program.Set("uTex", 0);

    GLuint current = source.handle;
    float scaleX = source.maxU, scaleY = source.maxV;
    float width = static_cast<float>(source.width > 0 ? source.width : 1);
    float height = static_cast<float>(source.height > 0 ? source.height : 1);
    int o = 1;
    for (int i = 0; F > o && i <= 2; ++i) {
        const int step = F / o >= 4 ? 4 : 2;
        o *= step;
        const int w = std::max(static_cast<int>(std::ceil(W / static_cast<float>(o))), 1);
        const int h = std::max(static_cast<int>(std::ceil(H / static_cast<float>(o))), 1);
        RenderTarget& target = bank.reduceTargets[i];
        if (!target.ensure(w, h, GL_RGBA8)) {
            glUseProgram(0);
            return false;
        }
        bindSource(current);
        program.Set("uMaxUV", scaleX, scaleY);
        program.Set("uTexel", scaleX / width, scaleY / height);
        program.Set("uSpan", step == 2 ? 0.5f : 1.0f);
        drawInto(target, programs.quad);
        current = target.texture;
        scaleX = scaleY = 1.0f;
        width = static_cast<float>(w);
        height = static_cast<float>(h);
    }
    glUseProgram(0);
    out.texture = current;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    return true;
}

GLuint renderCensorBlur(BlurBank& bank, BlurPrograms& programs, const InputTexture& source, float W, float H,
                        CensorType type, float R, float scale, float angle, float centreX, float centreY) {
    if (!needsBlurChain(type))
        return 0;
    const int F = censorReductionFactor(type, R, W, scale);
    ReducedFrame reduced;
    if (!reduceSource(bank, programs, source, W, H, F, reduced))
        return 0;
    if (!bank.blurOutput.ensure(reduced.width, reduced.height, GL_RGBA8))
        return 0;
    if (type == CensorType::Gaussian)
        return dualFilterPyramid(bank, programs, reduced, R, F);
    return blurOnePass(bank, programs, reduced, W, H, type, R, angle, centreX, centreY);
}
