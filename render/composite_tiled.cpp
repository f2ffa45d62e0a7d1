/*
 * Draws the composite tile by tile with programs specialised at compile time. The variants are
 * built up front from one body with different defines, plus a copy program. A draw saves the
 * viewport and scissor, then TileDrawer walks the tiling's lists once per chosen program, gathers
 * their rectangles into a Batch and issues one draw call per full or final batch. Rectangles
 * without boxes go first, when the whole frame is asked for, then those with boxes.
 */
#include "render/composite_tiled.h"

#include <string>

#include "ffgl/ffglex/ffgl_scoped_bindings.h"
#include "render/build_program.h"
#include "render/glsl_constants.h"

namespace {

// Ends in a newline so that calls can be chained with +, each directive on its own line.
std::string define(const char* name, const std::string& value) {
    return std::string("#define ") + name + " " + value + "\n";
}

// Every variant is compiled with TILE_LISTS, and its locations are looked up anew, since each is a
// separately linked program.
bool buildVariant(TiledProgram& program, const std::string& defines, const char* body) {
    if (!buildTiledProgram(program.composite.shader, define("TILE_LISTS", "1") + defines, body))
        return false;
    const GLuint id = program.composite.shader.GetGLID();
    program.composite.uniforms = findCompositeUniforms(id);
    program.tileBoxes = glGetUniformLocation(id, "uTileBoxes");
    program.tileCount = glGetUniformLocation(id, "uTileCount");
    return true;
}

void releaseVariant(TiledProgram& program) {
    releaseCompositeProgram(program.composite);
    program.tileBoxes = program.tileCount = -1;
}

// Rectangles of one program, gathered into batches of tileBatchRects.
struct Batch {
    // Four values per rectangle, x, y, width and height, in the order glScissorArrayv reads them.
    GLint scissors[tileBatchRects * 4];
    // Two 32-bit words per rectangle, the low one first.
    GLuint lists[tileBatchRects * 2];
    int count = 0;
};

struct TileDrawer {
    const CompositeTiling& tiling;
    GLint originX, originY;  // the viewport's corner: tiles count from it, the scissor from the window
    const CompositeUniforms& frame;  // with every box of the frame, in list order
    const TiledProgram* program = nullptr;
    Batch batch;

    // Draws what has been gathered with the program in use and empties the batch. An empty batch
    // costs no GL call.
    void flush() {
        if (batch.count == 0)
            return;
        glUniform2uiv(program->tileBoxes, batch.count, batch.lists);
        glUniform1i(program->tileCount, batch.count);
        glScissorArrayv(0, batch.count, batch.scissors);
        // Six vertices make the quad's two triangles; the geometry stage repeats them for each
        // rectangle.
        glDrawArrays(GL_TRIANGLES, 0, 6);
        batch.count = 0;
    }

    void use(const TiledProgram& p) {
        // Rectangles still waiting belong to the previous program, so they must be drawn before
        // another one is bound.
        flush();
        program = &p;
        glUseProgram(p.composite.shader.GetGLID());
        setCompositeUniforms(p.composite.uniforms, frame);
    }

    void add(const TileDraw& draw) {
        for (int k = draw.firstRect; k < draw.firstRect + draw.rectCount; ++k) {
            const TileRect& r = tiling.rects[static_cast<size_t>(k)];
            GLint* s = batch.scissors + 4 * batch.count;
            // Tiles count from the viewport's corner: with a viewport at x = 100, a tile at x = 32
            // gets its scissor at x = 132.
            s[0] = originX + r.x;
            s[1] = originY + r.y;
            s[2] = r.width;
            s[3] = r.height;
            // The shader takes the 64-bit box set as a uvec2. With boxes 1 and 32 set, the low
            // word is 2 and the high word is 1.
            batch.lists[2 * batch.count] = static_cast<GLuint>(draw.boxes & 0xffffffffu);
            batch.lists[2 * batch.count + 1] = static_cast<GLuint>(draw.boxes >> 32);
            // Flushing as soon as the batch is full keeps the next write inside the arrays.
            if (++batch.count == tileBatchRects)
                flush();
        }
    }

    // Draws the lists that `pick` chooses with `p`; the program is bound only if one is chosen.
    template <class Pick>
    void drawWith(const TiledProgram& p, Pick pick) {
        bool inUse = false;
        for (const TileDraw& draw : tiling.draws) {
            if (!pick(draw))
                continue;
            if (!inUse)
                use(p);
            inUse = true;
            add(draw);
        }
        // Draws the remainder, so nothing is left waiting when the caller moves on to another
        // program.
        flush();
    }
};

// One variant per censor family, each built for the family's first kind: the blur kinds differ only
// in the blur texture.
bool buildFamilies(TiledProgram (&programs)[tileCensorKinds], const std::string& defines, const char* body) {
    // Several kinds can share a family, so this remembers which are done: the first kind met
    // supplies FIXED_CENSOR_TYPE and later ones are skipped.
    bool built[tileCensorKinds] = {};
    for (CensorType type : optionValues<CensorType>()) {
        const int family = censorFamily(type);
        if (built[family])
            continue;
        built[family] = true;
        if (!buildVariant(programs[family], defines + define("FIXED_CENSOR_TYPE", glslOptionName(type)), body))
            return false;
    }
    return true;
}

}  // namespace

// Stops at the first variant that fails; those already built stay until releaseCompositeVariants.
bool initialiseCompositeVariants(CompositeVariants& variants, const char* compositeBody, const char* copyBody) {
    if (!buildVariant(variants.anyCount, "", compositeBody) || !buildVariant(variants.copy, "", copyBody))
        return false;
    const std::string rectangle = define("FIXED_SHAPE", "FRAME_SHAPE_RECTANGLE");
    if (!buildVariant(variants.rectangleAnyCount, rectangle, compositeBody))
        return false;
    const std::string maskOnly = define("MASK_ONLY", "1");
    if (!buildFamilies(variants.maskOnly, maskOnly, compositeBody) ||
        !buildFamilies(variants.rectangleMaskOnly, maskOnly + rectangle, compositeBody))
        return false;
    const std::string noBoxes = define("FIXED_BOX_COUNT", "0");
    if (!buildVariant(variants.noBoxesUncensored, noBoxes + define("FIXED_CENSOR", "CENSOR_OFF"), compositeBody))
        return false;
    return buildFamilies(variants.noBoxesCensored, noBoxes, compositeBody);
}

void releaseCompositeVariants(CompositeVariants& variants) {
    releaseVariant(variants.anyCount);
    releaseVariant(variants.copy);
    releaseVariant(variants.rectangleAnyCount);
    releaseVariant(variants.noBoxesUncensored);
    for (TiledProgram* family : {variants.maskOnly, variants.rectangleMaskOnly, variants.noBoxesCensored})
        for (int k = 0; k < tileCensorKinds; ++k)
            releaseVariant(family[k]);
}

BoxReachLook boxReachLook(const CompositeUniforms& uniforms) {
    return {uniforms.padding, uniforms.thickness, uniforms.labelCell, uniforms.labels != 0};
}

void drawCompositeTiled(const CompositeVariants& variants, const ffglex::FFGLScreenQuad& quad,
                        const CompositeTiling& tiling, const CompositeUniforms& uniforms,
                        GLuint inputTexture, GLuint blurTexture, FrameArea area) {
    ffglex::ScopedTextureBinding input(GL_TEXTURE0, inputTexture);
    ffglex::ScopedTextureBinding blur(GL_TEXTURE1, blurTexture != 0 ? blurTexture : inputTexture);
    // Without a quad nothing is drawn. This returns before the viewport or scissor state is
    // touched, and the scoped bindings undo themselves.
    if (quad.vertexArray == 0 || quad.vertexBuffer == 0)
        return;
    ffglex::ScopedVAOBinding screenQuad(quad.vertexArray);  // the one full draw's geometry, for every tile
    GLint viewport[4] = {0, 0, 0, 0}, scissorBox[4] = {0, 0, 0, 0};
    // Read before anything changes: these values are put back at the end, and the viewport's
    // corner is also the tiles' origin.
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    // Every viewport index is the frame's viewport; only the scissor boxes differ.
    GLfloat viewports[tileBatchRects * 4];
    for (int k = 0; k < tileBatchRects; ++k)
        for (int j = 0; j < 4; ++j)
            viewports[4 * k + j] = static_cast<GLfloat>(viewport[j]);
    glViewportArrayv(0, tileBatchRects, viewports);
    // Enables the test for every viewport index at once, which is what confines each copy of the
    // quad to its own rectangle.
    glEnable(GL_SCISSOR_TEST);
    TileDrawer drawer{tiling, viewport[0], viewport[1], uniforms, nullptr, {}};

    const auto empty = [](const TileDraw& d) { return d.boxes == 0; };
    const auto censor = static_cast<CensorMode>(uniforms.censor);
    // The uniform holds a plain int, so it is clamped to a valid kind before it leads to an array
    // index.
    const int family = censorFamily(clampOption<CensorType>(uniforms.censorType));
    if (area == FrameArea::Whole) {
        // The cheapest program that fits is taken. "Inside Boxes" over the "Full" background
        // copies the input, over another background it uses the uncensored variant, and "Outside
        // Boxes" needs the family's censoring one.
        if (boxlessPixelsAreInput(censor, static_cast<Background>(uniforms.background)))
            drawer.drawWith(variants.copy, empty);
        else if (censor == CensorMode::OutsideBoxes)
            drawer.drawWith(variants.noBoxesCensored[family], empty);
        else
            drawer.drawWith(variants.noBoxesUncensored, empty);
    }
    const bool rectangle = uniforms.shape == static_cast<int>(FrameShape::Rectangle);
    // Only the mask-only variants are split by censor family; the any-count ones have no censor
    // kind compiled in and follow the uniforms.
    const TiledProgram& boxed = boxesOnlyMask(uniforms)
                                    ? (rectangle ? variants.rectangleMaskOnly : variants.maskOnly)[family]
                                    : (rectangle ? variants.rectangleAnyCount : variants.anyCount);
    // This test is the opposite of `empty`, so no list is drawn by both passes.
    drawer.drawWith(boxed, [](const TileDraw& d) { return d.boxes != 0; });

    glDisable(GL_SCISSOR_TEST);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);  // sets every index again
    // Like glViewport, glScissor sets every index, so the box read from index 0 replaces all the
    // batch's rectangles.
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    glUseProgram(0);
}
