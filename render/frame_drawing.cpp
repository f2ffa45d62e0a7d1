/*
 * Turns the boxes to show into the pixels of one frame. drawFrame lays the boxes out, fills the
 * composite uniforms from that layout, renders the blurred copy if the censor needs one, then
 * binds the output and draws the composite in tiles with the data lines on top. The programs,
 * buffers and blur targets live in the caller's FrameDrawing, so initialiseFrameDrawing must
 * succeed before the first frame, and releaseFrameDrawing needs the GL context current.
 */
#include "render/frame_drawing.h"

#include "render/build_program.h"
#include "track/line_geometry.h"

bool initialiseFrameDrawing(FrameDrawing& drawing, const ProgramTexts& texts) {
    if (!buildProgram(drawing.lineProgram, texts.linesFragment, texts.linesVertex) ||
        !buildProgram(drawing.downsampleProgram, texts.downsample) ||
        !buildProgram(drawing.dualFilterProgram, texts.dualFilter) || !buildProgram(drawing.blurProgram, texts.blur) ||
        !initialiseCompositeVariants(drawing.compositeVariants, texts.composite, texts.copy))
        return false;
    initialiseLineBuffers(drawing.lineBuffers);
    return true;
}

void releaseFrameDrawing(FrameDrawing& drawing) {
    for (ffglex::FFGLShader* program :
         {&drawing.lineProgram, &drawing.downsampleProgram, &drawing.dualFilterProgram, &drawing.blurProgram})
        program->FreeGLResources();
    releaseCompositeVariants(drawing.compositeVariants);
    releaseBlurBank(drawing.blurBank);
    releaseLineBuffers(drawing.lineBuffers);
}

FrameValues frameValuesFor(const InputTexture& input, const FFGLViewportStruct& viewport, float censorAmount) {
    FrameValues f;
    f.input = input;
    f.width = viewport.width ? static_cast<float>(viewport.width) : 1.0f;
    f.height = viewport.height ? static_cast<float>(viewport.height) : 1.0f;
    // Derived from the sides just stored, so a zero viewport side already counts as 1 here.
    f.scale = resolutionScale(f.height);
    f.censorRadius = censorRadius(censorAmount, f.width, f.height);
    return f;
}

namespace {

void bindOutput(const FrameOutput& output) {
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer.id);
    glViewport(static_cast<GLint>(output.viewport.x), static_cast<GLint>(output.viewport.y),
               static_cast<GLsizei>(output.viewport.width), static_cast<GLsizei>(output.viewport.height));
}

CensorBlurResult censorBlur(FrameDrawing& drawing, const ffglex::FFGLScreenQuad& quad, const FrameValues& frame,
                            const CompositeLook& look, const BoxLayout& layout, const CompositeUniforms& uniforms) {
    if (look.censor != CensorMode::Off && layout.count > 0) {
        // The chain answers for the kinds it does not draw (needsBlurChain) with no texture.
        BlurPrograms programs{drawing.downsampleProgram, drawing.dualFilterProgram, drawing.blurProgram, quad};
        CensorBlurRequest request{frame.input, frame.width, frame.height, look.censorType, frame.censorRadius};
        // Needs the uniforms already filled from this layout, so compositeUniforms runs before the
        // blur.
        request.coverage = censorCoverage(layout, uniforms);
        const CensorBlurResult blur = renderCensorBlur(drawing.blurBank, programs, request);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        return blur;
    }
    // A switched-off censor holds no GPU memory; the chain makes its targets again when needed.
    if (look.censor == CensorMode::Off && drawing.blurBank.blurOutput.framebuffer != 0)
        releaseBlurBank(drawing.blurBank);
    // A censor that is on but has no boxes this frame also ends here, with its targets kept, so
    // boxes coming and going do not force them to be remade.
    return {};
}

void drawDataLines(FrameDrawing& drawing, const BoxLayout& layout, const FrameLook& look, const FrameValues& frame,
                   float time) {
    // A line joins two boxes, so a single one draws nothing.
    if (look.lines == LineLayout::Off || layout.count <= 1)
        return;
    const std::vector<Link> links = buildLinks(layout, look.lines, look.link);
    const std::vector<float> vertices =
        buildLineVertices(links, layout, look.lineBundle, look.lineWidth, time, frame.scale);
    drawLines(drawing.lineProgram, drawing.lineBuffers, vertices, look.line, frame, time);
}

}  // namespace

FrameArea drawFrame(FrameDrawing& drawing, const ffglex::FFGLScreenQuad& quad,
                    const std::vector<const Target*>& shown, const FrameLook& look, const FrameValues& frame,
                    float time, const FrameOutput& output, FrameArea area) {
    // A partial draw is valid only if the skipped tiles would equal the input; data lines, for
    // instance, can cross tiles no box reaches, so they force the whole output.
    if (!frameOutsideBoxTilesIsInput(look))
        area = FrameArea::Whole;
    // The uniforms point into this layout, so it must stay alive and unchanged until the composite
    // is drawn.
    BoxLayout layout;
    layoutBoxes(shown, frame.width, frame.height, look.pixelSnap, layout);
    CompositeUniforms uniforms = compositeUniforms(layout, look.colors, look.composite, frame, time);
    const CensorBlurResult blur = censorBlur(drawing, quad, frame, look.composite, layout, uniforms);
    useCensorBlur(uniforms, blur);  // a blur that cannot be made censors with black
    // Bound here rather than assumed from before, as captureAndSubmit may have left its own target
    // bound. The composite and the data lines both draw into this binding.
    bindOutput(output);
    // Each box's work runs only over the tiles it reaches; the pixels are those of one full draw.
    tileComposite(layout, boxReachLook(uniforms), static_cast<int>(frame.width), static_cast<int>(frame.height),
                  compositeTileSize, drawing.compositeTiling);
    drawCompositeTiled(drawing.compositeVariants, quad, drawing.compositeTiling, uniforms, frame.input.handle,
                       blur.texture, area);
    drawDataLines(drawing, layout, look, frame, time);
    return area;
}
