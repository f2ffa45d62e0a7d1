#include "render/composite_tiled.h"

#include <bitset>
#include <string>

#include "ffgl/ffglex/ffgl_scoped_bindings.h"
#include "render/render_target.h"

namespace {

// The GLSL names of the censor kinds the variants fix, in the order of noBoxesCensored.
const char* const censorKindMacros[tileCensorKinds] = {"CENSOR_TYPE_PIXELATE", "CENSOR_TYPE_HEX_PIXELATE",
                                                       "CENSOR_TYPE_BLACK_BAR", "CENSOR_TYPE_GAUSSIAN"};

int censorKind(int censorType) {
    switch (static_cast<CensorType>(censorType)) {
        case CensorType::Pixelate: return 0;
        case CensorType::HexPixelate: return 1;
        case CensorType::BlackBar: return 2;
        default: return 3;  // every other kind samples the blur texture
    }
}

std::string define(const char* name, const std::string& value) {
    return std::string("#define ") + name + " " + value + "\n";
}

bool buildVariant(CompositeProgram& program, const std::string& defines, const char* body) {
    return buildCompositeProgram(program, (defines + body).c_str());
}

// Software rasterisers compile a program for the draw state on its first draw, which would
// otherwise stall the first frame that uses it.
void drawOnce(std::initializer_list<const CompositeProgram*> programs, const ffglex::FFGLScreenQuad& quad) {
    GLint framebuffer = 0, viewport[4] = {0, 0, 0, 0}, scissorBox[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    RenderTarget target;
    if (target.ensure(1, 1, GL_RGBA8)) {
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, 1, 1);
        glEnable(GL_SCISSOR_TEST);  // the state the tiles are drawn in
        glScissor(0, 0, 1, 1);
        for (const CompositeProgram* program : programs)
            drawCompositePass(*program, quad, CompositeUniforms{}, target.texture, 0);
        glDisable(GL_SCISSOR_TEST);
    }
    target.release();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
}

int boxesIn(const TileDraw& draw) { return static_cast<int>(std::bitset<64>(draw.boxes).count()); }

struct TileDrawer {
    const CompositeTiling& tiling;
    GLint originX, originY;  // the viewport's corner: tiles count from it, the scissor from the window
    const BoxLayout& layout;
    const CompositeUniforms& frame;
    float boxes[maxShownBoxes * 4];
    float info[maxShownBoxes * 4];

    void drawRects(const TileDraw& draw) {
        for (int k = draw.firstRect; k < draw.firstRect + draw.rectCount; ++k) {
            const TileRect& r = tiling.rects[static_cast<size_t>(k)];
            glScissor(originX + r.x, originY + r.y, r.width, r.height);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
    }

    // Draws the lists that `pick` gives to `program`: the frame's uniforms once, then per list its
    // boxes.
    template <class Pick>
    void drawWith(const CompositeProgram& program, Pick pick) {
        bool inUse = false;
        for (const TileDraw& draw : tiling.draws) {
            if (!pick(draw))
                continue;
            const int count = gatherBoxes(layout, draw.boxes, boxes, info);
            if (!inUse) {
                glUseProgram(program.shader.GetGLID());
                CompositeUniforms u = frame;
                u.boxes = boxes;
                u.info = info;
                u.boxCount = count;
                setCompositeUniforms(program.uniforms, u);
                inUse = true;
            } else if (count > 0) {
                glUniform4fv(program.uniforms.boxes, count, boxes);
                glUniform4fv(program.uniforms.info, count, info);
                glUniform1i(program.uniforms.boxCount, count);
            }
            drawRects(draw);
        }
    }
};

}  // namespace

bool initialiseCompositeVariants(CompositeVariants& variants, const CompositeProgram& anyCount,
                                 const char* compositeBody, const ffglex::FFGLScreenQuad& quad) {
    const std::string rectangle = define("FIXED_SHAPE", "FRAME_SHAPE_RECTANGLE");
    for (int n = 1; n <= fixedBoxCountVariants; ++n) {
        const std::string count = define("FIXED_BOX_COUNT", std::to_string(n));
        if (!buildVariant(variants.fixedCount[n - 1], count, compositeBody) ||
            !buildVariant(variants.rectangleFixedCount[n - 1], count + rectangle, compositeBody))
            return false;
    }
    if (!buildVariant(variants.rectangleAnyCount, rectangle, compositeBody))
        return false;
    const std::string noBoxes = define("FIXED_BOX_COUNT", "0");
    if (!buildVariant(variants.noBoxesUncensored, noBoxes + define("FIXED_CENSOR", "CENSOR_OFF"), compositeBody))
        return false;
    for (int k = 0; k < tileCensorKinds; ++k)
        if (!buildVariant(variants.noBoxesCensored[k], noBoxes + define("FIXED_CENSOR_TYPE", censorKindMacros[k]),
                          compositeBody))
            return false;
    const CompositeProgram* const c = variants.noBoxesCensored;
    const CompositeProgram* const r = variants.rectangleFixedCount;
    drawOnce({&anyCount, &variants.fixedCount[0], &variants.fixedCount[1], &r[0], &r[1], &variants.rectangleAnyCount,
              &variants.noBoxesUncensored, &c[0], &c[1], &c[2], &c[3]},
             quad);
    return true;
}

void releaseCompositeVariants(CompositeVariants& variants) {
    for (CompositeProgram& program : variants.fixedCount)
        releaseCompositeProgram(program);
    for (CompositeProgram& program : variants.rectangleFixedCount)
        releaseCompositeProgram(program);
    releaseCompositeProgram(variants.rectangleAnyCount);
    releaseCompositeProgram(variants.noBoxesUncensored);
    for (CompositeProgram& program : variants.noBoxesCensored)
        releaseCompositeProgram(program);
}

BoxReachLook boxReachLook(const CompositeUniforms& uniforms) {
    return {uniforms.padding, uniforms.thickness, uniforms.labelCell, uniforms.labels != 0};
}

void drawCompositeTiled(const CompositeProgram& anyCount, const CompositeVariants& variants, ffglex::FFGLShader& copy,
                        const ffglex::FFGLScreenQuad& quad, const CompositeTiling& tiling, const BoxLayout& layout,
                        const CompositeUniforms& uniforms, GLuint inputTexture, GLuint blurTexture) {
    ffglex::ScopedTextureBinding input(GL_TEXTURE0, inputTexture);
    ffglex::ScopedTextureBinding blur(GL_TEXTURE1, blurTexture != 0 ? blurTexture : inputTexture);
    if (quad.vertexArray == 0 || quad.vertexBuffer == 0)
        return;
    ffglex::ScopedVAOBinding screenQuad(quad.vertexArray);  // the one full draw's geometry, for every tile
    GLint viewport[4] = {0, 0, 0, 0}, scissorBox[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    glEnable(GL_SCISSOR_TEST);
    TileDrawer drawer{tiling, viewport[0], viewport[1], layout, uniforms, {}, {}};

    // Without a box a pixel's mask is 0: "Inside Boxes" leaves it as it is and "Outside Boxes"
    // censors it fully; with the "Full" background and nothing censored the output is the input.
    const auto empty = [](const TileDraw& d) { return d.boxes == 0; };
    if (uniforms.censor == static_cast<int>(CensorMode::OutsideBoxes)) {
        drawer.drawWith(variants.noBoxesCensored[censorKind(uniforms.censorType)], empty);
    } else if (uniforms.background != static_cast<int>(Background::Full)) {
        drawer.drawWith(variants.noBoxesUncensored, empty);
    } else if (!tiling.draws.empty() && empty(tiling.draws.front())) {
        glUseProgram(copy.GetGLID());
        copy.Set("uTex", 0);
        copy.Set("uMaxUV", uniforms.maxU, uniforms.maxV);
        drawer.drawRects(tiling.draws.front());
    }
    const bool rectangle = uniforms.shape == static_cast<int>(FrameShape::Rectangle);
    for (int n = 1; n <= fixedBoxCountVariants; ++n)
        drawer.drawWith(rectangle ? variants.rectangleFixedCount[n - 1] : variants.fixedCount[n - 1],
                        [n](const TileDraw& d) { return boxesIn(d) == n; });
    drawer.drawWith(rectangle ? variants.rectangleAnyCount : anyCount,
                    [](const TileDraw& d) { return boxesIn(d) > fixedBoxCountVariants; });

    glDisable(GL_SCISSOR_TEST);
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    glUseProgram(0);
}
