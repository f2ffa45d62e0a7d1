/*
 * Compares the current GL context with the neutral state the host expects and describes each
 * difference as a line of text, or forces the context back to that state. Two tables pair each
 * binding query with its bind target, so the check and the reset walk the same bindings and an
 * entry added to a table is covered by both. Both functions act on the context current on the
 * calling thread and drain its pending errors. The check reports without repairing, so it has to
 * run before the reset, which would otherwise wipe out what there is to report.
 */
#include "tools/ffgl_host/gl_state.h"

#include <cstdio>

namespace {

// The check reads `binding` with glGetIntegerv and the reset binds 0 to `target`; the two must
// name the same texture type, or a leak would be reported that the reset never clears.
struct TextureTarget {
    GLenum binding;
    GLenum target;
    const char* name;
};

const TextureTarget kTextureTargets[] = {
    {GL_TEXTURE_BINDING_2D, GL_TEXTURE_2D, "2D"},
    {GL_TEXTURE_BINDING_RECTANGLE, GL_TEXTURE_RECTANGLE, "rectangle"},
    {GL_TEXTURE_BINDING_2D_ARRAY, GL_TEXTURE_2D_ARRAY, "2D array"},
    {GL_TEXTURE_BINDING_3D, GL_TEXTURE_3D, "3D"},
    {GL_TEXTURE_BINDING_CUBE_MAP, GL_TEXTURE_CUBE_MAP, "cube map"},
    {GL_TEXTURE_BINDING_BUFFER, GL_TEXTURE_BUFFER, "buffer"},
    {GL_TEXTURE_BINDING_1D, GL_TEXTURE_1D, "1D"},
};

// Same pairing as for textures, but these bindings are not per texture unit, so one pass over the
// table is enough.
struct BufferTarget {
    GLenum binding;
    GLenum target;
    const char* name;
};

const BufferTarget kBufferTargets[] = {
    {GL_ARRAY_BUFFER_BINDING, GL_ARRAY_BUFFER, "array buffer"},
    {GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER, "element array buffer"},
    {GL_PIXEL_PACK_BUFFER_BINDING, GL_PIXEL_PACK_BUFFER, "pixel pack buffer"},
    {GL_PIXEL_UNPACK_BUFFER_BINDING, GL_PIXEL_UNPACK_BUFFER, "pixel unpack buffer"},
    {GL_UNIFORM_BUFFER_BINDING, GL_UNIFORM_BUFFER, "uniform buffer"},
    {GL_COPY_READ_BUFFER_BINDING, GL_COPY_READ_BUFFER, "copy read buffer"},
    {GL_COPY_WRITE_BUFFER_BINDING, GL_COPY_WRITE_BUFFER, "copy write buffer"},
    {GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, GL_TRANSFORM_FEEDBACK_BUFFER, "transform feedback buffer"},
};

// For state with a single value only. A query that GL rejects writes nothing, so the result is
// then 0, which reads as "nothing bound".
GLint integer(GLenum what) {
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

// Arguments travel as long, so `fmt` may only use long conversions such as %ld or %04lx. Unused
// trailing arguments are ignored, and text beyond 159 characters is cut off. Names are appended by
// the callers, since only numbers fit through here.
std::string format(const char* fmt, long a, long b = 0, long c = 0, long d = 0) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, fmt, a, b, c, d);
    return buffer;
}

// Covers the common factors; the rest, such as the constant-colour ones, print as "other" but
// still count as a leak, because the comparison uses the numbers.
const char* blendFactorName(GLint f) {
    switch (f) {
    case GL_ZERO: return "ZERO";
    case GL_ONE: return "ONE";
    case GL_SRC_ALPHA: return "SRC_ALPHA";
    case GL_ONE_MINUS_SRC_ALPHA: return "ONE_MINUS_SRC_ALPHA";
    case GL_DST_ALPHA: return "DST_ALPHA";
    case GL_ONE_MINUS_DST_ALPHA: return "ONE_MINUS_DST_ALPHA";
    case GL_SRC_COLOR: return "SRC_COLOR";
    case GL_ONE_MINUS_SRC_COLOR: return "ONE_MINUS_SRC_COLOR";
    case GL_DST_COLOR: return "DST_COLOR";
    case GL_ONE_MINUS_DST_COLOR: return "ONE_MINUS_DST_COLOR";
    default: return "other";
    }
}

}  // namespace

// Works through the state group by group and goes on after a finding, so one call lists everything
// it can see. Apart from the active texture unit, which it puts back, and the pending errors,
// which it consumes, it leaves the context as it found it.
std::vector<std::string> findStateLeaks(const ExpectedGlState& expected) {
    std::vector<std::string> leaks;
    // Errors are read first, so those the plugin left are not mixed up with errors from the
    // queries below. GL can hold several error flags and returns one per call, hence the loop.
    while (const GLenum error = glGetError())
        leaks.push_back(format("GL error 0x%04lx left pending", static_cast<long>(error)));

    if (const GLint program = integer(GL_CURRENT_PROGRAM))
        leaks.push_back(format("program %ld left in use", program));
    // Remembered before the loop below changes it. The GL_TEXTUREn constants are consecutive, so
    // GL_TEXTURE3 is reported as unit 3.
    const GLint active = integer(GL_ACTIVE_TEXTURE);
    if (active != GL_TEXTURE0)
        leaks.push_back(format("active texture unit %ld instead of 0", active - GL_TEXTURE0));
    // Texture and sampler queries answer for the active unit only, so each unit has to be made
    // active in turn. Bindings on unit 8 and above are not looked at.
    for (int unit = 0; unit < kCheckedTextureUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        for (const TextureTarget& t : kTextureTargets)
            if (const GLint texture = integer(t.binding))
                leaks.push_back(format("texture %ld left bound on unit %ld", texture, unit) + " (" + t.name + ")");
        if (const GLint sampler = integer(GL_SAMPLER_BINDING))
            leaks.push_back(format("sampler %ld left bound on unit %ld", sampler, unit));
    }
    glActiveTexture(static_cast<GLenum>(active));

    // Also decides how the element buffer is judged in the loop below.
    const GLint vao = integer(GL_VERTEX_ARRAY_BINDING);
    if (vao)
        leaks.push_back(format("vertex array %ld left bound", vao));
    for (const BufferTarget& b : kBufferTargets)
        // The element buffer belongs to the bound vertex array; it is only the plugin's leak under array 0.
        if (const GLint buffer = (vao && b.target == GL_ELEMENT_ARRAY_BUFFER) ? 0 : integer(b.binding))
            leaks.push_back(std::string(b.name) + " " + std::to_string(buffer) + " left bound");

    if (glIsEnabled(GL_BLEND))
        leaks.push_back("blending left enabled");
    // Checked even while blending is disabled, since the factors persist and would take effect as
    // soon as someone enables it. Colour and alpha factors can be set separately, so all four are
    // compared: glBlendFunc(GL_SRC_ALPHA, GL_ONE) left behind gives "(SRC_ALPHA, ONE; SRC_ALPHA,
    // ONE)".
    const GLint src = integer(GL_BLEND_SRC_RGB), dst = integer(GL_BLEND_DST_RGB);
    const GLint srcA = integer(GL_BLEND_SRC_ALPHA), dstA = integer(GL_BLEND_DST_ALPHA);
    if (src != GL_ONE || dst != GL_ZERO || srcA != GL_ONE || dstA != GL_ZERO)
        leaks.push_back(std::string("blend function (") + blendFactorName(src) + ", " + blendFactorName(dst) + "; " +
                        blendFactorName(srcA) + ", " + blendFactorName(dstA) + ") instead of (ONE, ZERO)");
    if (integer(GL_BLEND_EQUATION_RGB) != GL_FUNC_ADD || integer(GL_BLEND_EQUATION_ALPHA) != GL_FUNC_ADD)
        leaks.push_back("blend equation other than ADD");
    if (glIsEnabled(GL_DEPTH_TEST))
        leaks.push_back("depth test left enabled");
    if (glIsEnabled(GL_CULL_FACE))
        leaks.push_back("face culling left enabled");
    if (glIsEnabled(GL_SCISSOR_TEST))
        leaks.push_back("scissor test left enabled");
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    if (!mask[0] || !mask[1] || !mask[2] || !mask[3])
        leaks.push_back(format("colour mask (%ld, %ld, %ld, %ld) instead of all on", mask[0], mask[1], mask[2], mask[3]));
    if (const GLint pack = integer(GL_PACK_ALIGNMENT); pack != 4)
        leaks.push_back(format("pixel pack alignment %ld instead of 4", pack));
    if (const GLint unpack = integer(GL_UNPACK_ALIGNMENT); unpack != 4)
        leaks.push_back(format("pixel unpack alignment %ld instead of 4", unpack));

    // Everything above is checked after any call; the framebuffer and viewport only when the
    // caller asks for it.
    if (!expected.checkTarget)
        return leaks;
    // Draw and read framebuffers are separate bindings, so a plugin that rebinds just one of them
    // is still noticed.
    const GLint draw = integer(GL_DRAW_FRAMEBUFFER_BINDING), read = integer(GL_READ_FRAMEBUFFER_BINDING);
    if (draw != static_cast<GLint>(expected.framebuffer) || read != static_cast<GLint>(expected.framebuffer))
        leaks.push_back(format("framebuffer %ld (draw) / %ld (read) bound instead of the host's %ld", draw, read,
                               static_cast<long>(expected.framebuffer)));
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[0] != expected.viewport[0] || viewport[1] != expected.viewport[1] ||
        viewport[2] != expected.viewport[2] || viewport[3] != expected.viewport[3])
        leaks.push_back(format("viewport %ld,%ld %ldx%ld", viewport[0], viewport[1], viewport[2], viewport[3]) +
                        format(" instead of %ld,%ld %ldx%ld", expected.viewport[0], expected.viewport[1],
                               expected.viewport[2], expected.viewport[3]));
    return leaks;
}

// Sets every value outright instead of asking what changed, so it needs no findings from the
// check.
void resetGlState(const ExpectedGlState& expected) {
    glUseProgram(0);
    // Counts down so that unit 0 is the active one when the loop ends, as the check demands.
    for (int unit = kCheckedTextureUnits - 1; unit >= 0; --unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        for (const TextureTarget& t : kTextureTargets)
            glBindTexture(t.target, 0);
        // Takes the plain unit number, unlike glActiveTexture, which wants GL_TEXTURE0 added.
        glBindSampler(static_cast<GLuint>(unit), 0);
    }
    // Has to come before the buffers: the element buffer binding is stored in the bound vertex
    // array, so unbinding it first would alter the plugin's own array.
    glBindVertexArray(0);
    for (const BufferTarget& b : kBufferTargets)
        glBindBuffer(b.target, 0);
    glDisable(GL_BLEND);
    // This call and glBlendEquation set colour and alpha together, which covers the separate
    // values the check compares.
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL_FRAMEBUFFER binds for drawing and reading at once. This happens whatever `checkTarget`
    // says; that flag only limits the check.
    glBindFramebuffer(GL_FRAMEBUFFER, expected.framebuffer);
    glViewport(expected.viewport[0], expected.viewport[1], expected.viewport[2], expected.viewport[3]);
    // Drops errors raised by the plugin or by the calls above, so the next check does not blame
    // them on a later plugin call.
    while (glGetError() != GL_NO_ERROR) {
    }
}
