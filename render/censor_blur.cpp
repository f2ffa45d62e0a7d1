#include "render/censor_blur.h"

#include <algorithm>
#include <cmath>

#include "ffgl/ffgl_log.h"

namespace {

// The chain's shape for one frame: the reduction passes and the pyramid levels with their sizes.
struct BlurPlan {
    int reductions = 0;              // passes of the reduction, 1 or 2
    int steps[3] = {};               // each pass's factor, 2 or 4
    TargetSize reduced[3] = {};      // each pass's target; the last is the reduced frame
    int levels = 0;                  // "Gaussian" pyramid levels; 0 for the other kinds
    TargetSize levelSizes[7] = {};
};

// The regions each pass draws; all unused when the chain draws everywhere.
struct BlurRegions {
    TexelRegion reduce[3];
    TexelRegion down[7];  // down pass i + 1, into pyramidLevels[i]
    TexelRegion up[7];    // up pass j, into pyramidLevels[j - 1] (blurOutput for j = 0)
    TexelRegion output;   // the one-pass kinds' pass into blurOutput
};

BlurPlan planChain(const CensorBlurRequest& request) {
    BlurPlan plan;
    const int F = censorReductionFactor(request.type, request.R, request.W, censorReferenceScale(request.W, request.H));
    int o = 1;
    for (int i = 0; F > o && i <= 2; ++i) {
        const int step = F / o >= 4 ? 4 : 2;
        o *= step;
        plan.steps[i] = step;
        // The sizes derive from the output, not from the picture.
        plan.reduced[i] = {std::max(static_cast<int>(std::ceil(request.W / static_cast<float>(o))), 1),
                           std::max(static_cast<int>(std::ceil(request.H / static_cast<float>(o))), 1)};
        plan.reductions = i + 1;
    }
    if (request.type == CensorType::Gaussian) {
        plan.levels = pyramidLevelCount(request.R, F);
        TargetSize size = plan.reduced[plan.reductions - 1];
        for (int i = 0; i < plan.levels; ++i) {
            size = {halvedSize(size.width), halvedSize(size.height)};
            plan.levelSizes[i] = size;
        }
    }
    return plan;
}

bool programsExist(const BlurPrograms& programs, CensorType type) {
    const ffglex::FFGLShader& second = type == CensorType::Gaussian ? programs.dualFilter : programs.blur;
    return programs.downsample.GetGLID() != 0 && second.GetGLID() != 0;
}

bool ensureTargets(BlurBank& bank, const BlurPlan& plan) {
    for (int i = 0; i < plan.reductions; ++i)
        if (!bank.reduceTargets[i].ensure(plan.reduced[i].width, plan.reduced[i].height, GL_RGBA8))
            return false;
    const TargetSize reduced = plan.reduced[plan.reductions - 1];
    if (!bank.blurOutput.ensure(reduced.width, reduced.height, GL_RGBA8))
        return false;
    for (int i = 0; i < plan.levels; ++i)
        if (!bank.pyramidLevels[i].ensure(plan.levelSizes[i].width, plan.levelSizes[i].height, GL_RGBA8))
            return false;
    return true;
}

CensorBlurResult failClosed(BlurBank& bank, BlurFailure failure) {
    const unsigned bit = 1u << static_cast<int>(failure);
    if ((bank.failuresLogged & bit) == 0) {
        bank.failuresLogged |= bit;
        ffgl::log(failure == BlurFailure::Program ? blurProgramMissingMessage : blurTargetFailedMessage);
    }
    return {0, failure};
}

// A region read back from the pass that reads it: `reach` is how far that pass's taps go, in texels
// of its source.
TexelRegion readBy(const TexelRegion& needed, TargetSize dest, TargetSize source, float reach) {
    return sourceTexels(needed, dest, source, reach / static_cast<float>(source.width),
                        reach / static_cast<float>(source.height));
}

// From what the composite takes back to the first pass: what each pass must draw so that every
// texel a later pass reads is this frame's. Each box is traced on its own and only the drawing
// joins rectangles: two boxes joined at a small level would take the space between them back up
// through every larger one.
void traceRegions(const CensorBlurRequest& request, const BlurPlan& plan, BlurRegions& out) {
    const TargetSize reduced = plan.reduced[plan.reductions - 1];
    const TexelRegion taken = coveredTexels(request.coverage, request.W, request.H, reduced);
    TexelRegion reducedRead;
    if (plan.levels > 0) {
        // Up pass j draws level j + 1 into level j, with taps a whole source texel out.
        out.up[0] = taken;
        TexelRegion lowest;
        for (int j = 0; j < plan.levels; ++j) {
            const TargetSize dest = j == 0 ? reduced : plan.levelSizes[j - 1];
            TexelRegion read = readBy(out.up[j], dest, plan.levelSizes[j], 1.0f);
            (j + 1 < plan.levels ? out.up[j + 1] : lowest) = read;
        }
        // Down pass i draws level i - 1 (the reduced frame for i = 1) into level i, half a texel out.
        out.down[plan.levels - 1] = lowest;
        for (int i = plan.levels; i >= 1; --i) {
            const TargetSize source = i == 1 ? reduced : plan.levelSizes[i - 2];
            TexelRegion read = readBy(out.down[i - 1], plan.levelSizes[i - 1], source, 0.5f);
            (i > 1 ? out.down[i - 2] : reducedRead) = read;
        }
    } else {
        out.output = taken;
        const float reach = blurTapReach(request.type, request.R);
        reducedRead = sourceTexels(taken, reduced, reduced, reach / request.W, reach / request.H);
    }
    out.reduce[plan.reductions - 1] = reducedRead;
    for (int i = plan.reductions - 1; i >= 1; --i)
        out.reduce[i - 1] = readBy(out.reduce[i], plan.reduced[i], plan.reduced[i - 1],
                                   plan.steps[i] == 2 ? 0.5f : 1.0f);
    for (TexelRegion& region : out.reduce)
        mergeRegion(region);
    for (TexelRegion& region : out.down)
        mergeRegion(region);
    for (TexelRegion& region : out.up)
        mergeRegion(region);
    mergeRegion(out.output);
}

struct ChainDrawer {
    const ffglex::FFGLScreenQuad& quad;
    bool everywhere;

    // The full-screen quad into the target, through each of the region's rectangles: the same
    // triangles and interpolation as one full draw, so the pixels drawn are that draw's.
    void draw(const RenderTarget& target, const TexelRegion& region) const {
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, target.width, target.height);
        if (everywhere) {
            ffglex::drawScreenQuad(quad);
            return;
        }
        for (int k = 0; k < region.count; ++k) {
            const TexelRect& r = region.rects[k];
            glScissor(r.x0, r.y0, r.width(), r.height());
            ffglex::drawScreenQuad(quad);
        }
    }
};

void bindSource(GLuint texture) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Box-reduces the input by the plan's factor into the reduce targets; returns the reduced frame.
const RenderTarget& reduceSource(BlurBank& bank, BlurPrograms& programs, const InputTexture& source,
                                 const BlurPlan& plan, const BlurRegions& regions, const ChainDrawer& drawer) {
    ffglex::FFGLShader& program = programs.downsample;
    glUseProgram(program.GetGLID());
    program.Set("uTex", 0);
    GLuint current = source.handle;
    float scaleX = source.maxU, scaleY = source.maxV;
    float width = static_cast<float>(source.width > 0 ? source.width : 1);
    float height = static_cast<float>(source.height > 0 ? source.height : 1);
    for (int i = 0; i < plan.reductions; ++i) {
        const RenderTarget& target = bank.reduceTargets[i];
        bindSource(current);
        program.Set("uMaxUV", scaleX, scaleY);
        program.Set("uTexel", scaleX / width, scaleY / height);
        program.Set("uSpan", plan.steps[i] == 2 ? 0.5f : 1.0f);
        drawer.draw(target, regions.reduce[i]);
        current = target.texture;
        scaleX = scaleY = 1.0f;
        width = static_cast<float>(target.width);
        height = static_cast<float>(target.height);
    }
    glUseProgram(0);
    return bank.reduceTargets[plan.reductions - 1];
}

void blurOnePass(BlurBank& bank, BlurPrograms& programs, const RenderTarget& reduced,
                 const CensorBlurRequest& request, const BlurRegions& regions, const ChainDrawer& drawer) {
    ffglex::FFGLShader& program = programs.blur;
    glUseProgram(program.GetGLID());
    bindSource(reduced.texture);
    program.Set("uTex", 0);
    program.Set("uRes", request.W, request.H);
    program.Set("uType", static_cast<int>(request.type));
    program.Set("uR", request.type == CensorType::Spin ? request.R * 0.5f : request.R);
    program.Set("uAng", request.angle);
    program.Set("uCenter", request.centreX, request.centreY);
    program.Set("uSeed", 0.0f);
    drawer.draw(bank.blurOutput, regions.output);
    glUseProgram(0);
}

void dualFilterPyramid(BlurBank& bank, BlurPrograms& programs, const RenderTarget& reduced, const BlurPlan& plan,
                       const BlurRegions& regions, const ChainDrawer& drawer) {
    ffglex::FFGLShader& program = programs.dualFilter;
    glUseProgram(program.GetGLID());
    program.Set("uTex", 0);
    const RenderTarget* source = &reduced;
    for (int i = 0; i < plan.levels; ++i) {
        const RenderTarget& level = bank.pyramidLevels[i];
        bindSource(source->texture);
        program.Set("uTexel", 1.0f / static_cast<float>(source->width), 1.0f / static_cast<float>(source->height));
        program.Set("uUp", 0);
        drawer.draw(level, regions.down[i]);
        source = &level;
    }
    for (int j = plan.levels - 1; j >= 0; --j) {
        const RenderTarget& from = bank.pyramidLevels[j];
        const RenderTarget& to = j == 0 ? bank.blurOutput : bank.pyramidLevels[j - 1];
        bindSource(from.texture);
        program.Set("uTexel", 1.0f / static_cast<float>(from.width), 1.0f / static_cast<float>(from.height));
        program.Set("uUp", 1);
        drawer.draw(to, regions.up[j]);
    }
    glUseProgram(0);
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

float blurTapReach(CensorType type, float R) {
    switch (type) {
        case CensorType::Motion: return 0.5f * R;  // a streak R long, centred on the pixel
        // Arcs of the spin's radius R / 2 centred on the pixel; near the centre at most 1.2 radians
        // of a circle under a pixel across.
        case CensorType::Spin: return std::max(0.25f * R, 1.2f);
        case CensorType::FrostedGlass: return 0.8f * R;
        // Box and bokeh reach R; zoom's streaks reach R times the distance from the centre over the
        // output's diagonal.
        default: return R;
    }
}

CensorBlurResult renderCensorBlur(BlurBank& bank, BlurPrograms& programs, const CensorBlurRequest& request) {
    if (!needsBlurChain(request.type))
        return {};
    if (!programsExist(programs, request.type))
        return failClosed(bank, BlurFailure::Program);
    const BlurPlan plan = planChain(request);
    if (!ensureTargets(bank, plan))
        return failClosed(bank, BlurFailure::RenderTarget);

    const ChainDrawer drawer{programs.quad, request.coverage.everywhere};
    BlurRegions regions;
    GLint scissorBox[4] = {0, 0, 0, 0};
    if (!drawer.everywhere) {
        traceRegions(request, plan, regions);
        glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
        glEnable(GL_SCISSOR_TEST);
    }
    const RenderTarget& reduced = reduceSource(bank, programs, request.source, plan, regions, drawer);
    if (plan.levels > 0)
        dualFilterPyramid(bank, programs, reduced, plan, regions, drawer);
    else
        blurOnePass(bank, programs, reduced, request, regions, drawer);
    if (!drawer.everywhere) {
        glDisable(GL_SCISSOR_TEST);
        glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    }
    return {bank.blurOutput.texture, BlurFailure::None};
}

void useCensorBlur(CompositeUniforms& uniforms, const CensorBlurResult& blur) {
    uniforms.hasBlur = blur.texture != 0 ? 1 : 0;
    if (blur.failure != BlurFailure::None)
        uniforms.censorType = static_cast<int>(CensorType::BlackBar);
}
