/*
 * Copies a fixed set of GL state from the current context into a struct and writes it back, so
 * both functions need the same context current. The two must stay matched: state left out of
 * either would let a plugin's change reach OBS. Texture bindings are reached through the active
 * unit, so each function steps through the units and then selects the saved one again.
 * drainGlErrors works apart from the snapshot and empties the error queue.
 */
#include "gl_state_guard.h"

namespace {

// Starts at 0 because glGetIntegerv writes nothing when it rejects the name; for a binding, 0
// means nothing bound.
GLint integer(GLenum what) {
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

void enable(GLenum capability, GLboolean on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

}  // namespace

GlStateSnapshot saveGlState() {
    GlStateSnapshot s;
    s.program = integer(GL_CURRENT_PROGRAM);
    s.activeTexture = integer(GL_ACTIVE_TEXTURE);
    // These queries answer for the active unit, hence the switch in each round; activeTexture is
    // read before the loop, while it still holds OBS's choice.
    for (int unit = 0; unit < kGuardedTextureUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        s.texture2D[unit] = integer(GL_TEXTURE_BINDING_2D);
        s.texture3D[unit] = integer(GL_TEXTURE_BINDING_3D);
        s.textureCube[unit] = integer(GL_TEXTURE_BINDING_CUBE_MAP);
        s.textureRectangle[unit] = integer(GL_TEXTURE_BINDING_RECTANGLE);
        s.sampler[unit] = integer(GL_SAMPLER_BINDING);
    }
    glActiveTexture(static_cast<GLenum>(s.activeTexture));
    s.vertexArray = integer(GL_VERTEX_ARRAY_BINDING);
    s.arrayBuffer = integer(GL_ARRAY_BUFFER_BINDING);
    s.pixelPackBuffer = integer(GL_PIXEL_PACK_BUFFER_BINDING);
    s.pixelUnpackBuffer = integer(GL_PIXEL_UNPACK_BUFFER_BINDING);
    s.uniformBuffer = integer(GL_UNIFORM_BUFFER_BINDING);
    s.copyReadBuffer = integer(GL_COPY_READ_BUFFER_BINDING);
    s.copyWriteBuffer = integer(GL_COPY_WRITE_BUFFER_BINDING);
    // Draw and read framebuffers can differ, so each is saved on its own; restoring through
    // GL_FRAMEBUFFER would set both to one.
    s.drawFramebuffer = integer(GL_DRAW_FRAMEBUFFER_BINDING);
    s.readFramebuffer = integer(GL_READ_FRAMEBUFFER_BINDING);
    s.renderbuffer = integer(GL_RENDERBUFFER_BINDING);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox);
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    s.blend = glIsEnabled(GL_BLEND);
    s.blendSrcRgb = integer(GL_BLEND_SRC_RGB);
    s.blendDstRgb = integer(GL_BLEND_DST_RGB);
    s.blendSrcAlpha = integer(GL_BLEND_SRC_ALPHA);
    s.blendDstAlpha = integer(GL_BLEND_DST_ALPHA);
    s.blendEquationRgb = integer(GL_BLEND_EQUATION_RGB);
    s.blendEquationAlpha = integer(GL_BLEND_EQUATION_ALPHA);
    glGetFloatv(GL_BLEND_COLOR, s.blendColor);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    s.depthFunc = integer(GL_DEPTH_FUNC);
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    s.cullFaceMode = integer(GL_CULL_FACE_MODE);
    s.frontFace = integer(GL_FRONT_FACE);
    s.stencilTest = glIsEnabled(GL_STENCIL_TEST);
    glGetBooleanv(GL_COLOR_WRITEMASK, s.colorMask);
    s.framebufferSrgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    // These set how rows lie in client memory: with alignment 4, a row of 5 three-byte pixels
    // takes 16 bytes, not 15, so a changed value would skew OBS's next transfer.
    s.packAlignment = integer(GL_PACK_ALIGNMENT);
    s.unpackAlignment = integer(GL_UNPACK_ALIGNMENT);
    s.unpackRowLength = integer(GL_UNPACK_ROW_LENGTH);
    return s;
}

void restoreGlState(const GlStateSnapshot& s) {
    glUseProgram(static_cast<GLuint>(s.program));
    for (int unit = kGuardedTextureUnits - 1; unit >= 0; --unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture2D[unit]));
        glBindTexture(GL_TEXTURE_3D, static_cast<GLuint>(s.texture3D[unit]));
        glBindTexture(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(s.textureCube[unit]));
        glBindTexture(GL_TEXTURE_RECTANGLE, static_cast<GLuint>(s.textureRectangle[unit]));
        // Takes the unit's index and ignores the active unit, unlike the texture binds above, so
        // it gets unit and not GL_TEXTURE0 + unit.
        glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(s.sampler[unit]));
    }
    glActiveTexture(static_cast<GLenum>(s.activeTexture));
    // The element buffer belongs to the vertex array, so binding the array brings it back.
    glBindVertexArray(static_cast<GLuint>(s.vertexArray));
    // The array buffer binding is not part of the vertex array, so it is put back separately.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.arrayBuffer));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(s.pixelPackBuffer));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(s.pixelUnpackBuffer));
    glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(s.uniformBuffer));
    glBindBuffer(GL_COPY_READ_BUFFER, static_cast<GLuint>(s.copyReadBuffer));
    glBindBuffer(GL_COPY_WRITE_BUFFER, static_cast<GLuint>(s.copyWriteBuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(s.drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(s.readFramebuffer));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(s.renderbuffer));
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    glScissor(s.scissorBox[0], s.scissorBox[1], s.scissorBox[2], s.scissorBox[3]);
    enable(GL_SCISSOR_TEST, s.scissorTest);
    enable(GL_BLEND, s.blend);
    glBlendFuncSeparate(static_cast<GLenum>(s.blendSrcRgb), static_cast<GLenum>(s.blendDstRgb),
                        static_cast<GLenum>(s.blendSrcAlpha), static_cast<GLenum>(s.blendDstAlpha));
    glBlendEquationSeparate(static_cast<GLenum>(s.blendEquationRgb), static_cast<GLenum>(s.blendEquationAlpha));
    glBlendColor(s.blendColor[0], s.blendColor[1], s.blendColor[2], s.blendColor[3]);
    enable(GL_DEPTH_TEST, s.depthTest);
    // Write mask and comparison are held apart from the test's switch, so they are restored even
    // when the test is off; enabling it later would otherwise use the plugin's settings.
    glDepthMask(s.depthMask);
    glDepthFunc(static_cast<GLenum>(s.depthFunc));
    enable(GL_CULL_FACE, s.cullFace);
    glCullFace(static_cast<GLenum>(s.cullFaceMode));
    glFrontFace(static_cast<GLenum>(s.frontFace));
    enable(GL_STENCIL_TEST, s.stencilTest);
    glColorMask(s.colorMask[0], s.colorMask[1], s.colorMask[2], s.colorMask[3]);
    // processEffectFrame turns this off before drawing, so OBS's own setting comes back here.
    enable(GL_FRAMEBUFFER_SRGB, s.framebufferSrgb);
    glPixelStorei(GL_PACK_ALIGNMENT, s.packAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, s.unpackAlignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, s.unpackRowLength);
}

// glGetError hands back one error per call, so it is repeated until none is left. The limit ends
// the loop if errors keep coming, as they can with a lost context, and holds the result to 64 at
// most.
int drainGlErrors() {
    int count = 0;
    while (glGetError() != GL_NO_ERROR && count < 64)
        ++count;
    return count;
}
