/*
 * Expands one uniform list twice, first to look up locations by GLSL name and then to send values,
 * so the two cannot drift apart. A build stores the locations beside the program, and a draw binds
 * program and textures, sends the record and draws the quad.
 */
#include "render/composite_pass.h"

#include "ffgl/ffglex/ffgl_scoped_bindings.h"
#include "render/build_program.h"

CompositeUniformLocations findCompositeUniforms(GLuint program) {
    CompositeUniformLocations l;
#define COMPOSITE_UNIFORM(Type, field, glslName, initial) l.field = glGetUniformLocation(program, #glslName);
#define COMPOSITE_BOX_ARRAY(field, glslName) l.field = glGetUniformLocation(program, #glslName);
#include "render/composite_uniform_list.inc"
    return l;
}

namespace {
// The field's C++ type picks the overload. GL ignores location -1, so fields a shader lacks need
// no check.
void sendUniform(GLint location, int value) { glUniform1i(location, value); }
void sendUniform(GLint location, float value) { glUniform1f(location, value); }
void sendUniform(GLint location, UniformVec2 value) { glUniform2f(location, value.x, value.y); }
void sendUniform(GLint location, const mire::Color& c) { glUniform4f(location, c.r, c.g, c.b, c.a); }
}  // namespace

bool buildCompositeProgram(CompositeProgram& program, const char* fragmentBody) {
    if (!buildProgram(program.shader, fragmentBody))
        return false;
    // Locations belong to this link of the program: a rebuild must look them up again.
    program.uniforms = findCompositeUniforms(program.shader.GetGLID());
    return true;
}

void releaseCompositeProgram(CompositeProgram& program) {
    program.shader.FreeGLResources();
    // Resets every location to -1.
    program.uniforms = {};
}

void setCompositeUniforms(const CompositeUniformLocations& at, const CompositeUniforms& u) {
#define COMPOSITE_UNIFORM(Type, field, glslName, initial) sendUniform(at.field, u.field);
#define COMPOSITE_BOX_ARRAY(field, glslName) \
    if (u.boxCount > 0)                      \
        glUniform4fv(at.field, u.boxCount, u.field);
#include "render/composite_uniform_list.inc"
}

void drawCompositePass(const CompositeProgram& program, const ffglex::FFGLScreenQuad& quad,
                       const CompositeUniforms& uniforms, GLuint inputTexture, GLuint blurTexture) {
    // Bound before the uniforms are sent, because glUniform calls act on the program in use.
    ffglex::ScopedShaderBinding use(program.shader.GetGLID());
    ffglex::ScopedTextureBinding input(GL_TEXTURE0, inputTexture);
    ffglex::ScopedTextureBinding blur(GL_TEXTURE1, blurTexture != 0 ? blurTexture : inputTexture);
    setCompositeUniforms(program.uniforms, uniforms);
    ffglex::drawScreenQuad(quad);
}
