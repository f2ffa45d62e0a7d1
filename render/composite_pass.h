// The composite pass: boxes, labels, fill, censoring and background in one full-screen draw.
#pragma once

#include "platform/gl.h"

#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "render/composite_uniforms.h"

// Where each field of CompositeUniforms lives in the linked program; -1 when the shader does not
// use it.
struct CompositeUniformLocations {
#define COMPOSITE_UNIFORM(Type, field, glslName, initial) GLint field = -1;
#define COMPOSITE_BOX_ARRAY(field, glslName) GLint field = -1;
#include "render/composite_uniform_list.inc"
};

// The composite program and its uniform locations, looked up once when it is built.
struct CompositeProgram {
    ffglex::FFGLShader shader;
    CompositeUniformLocations uniforms;
};

// Looks every location up in a linked program.
CompositeUniformLocations findCompositeUniforms(GLuint program);

bool buildCompositeProgram(CompositeProgram& program, const char* fragmentBody);
void releaseCompositeProgram(CompositeProgram& program);

// Sends every uniform of the record to the program in use; binds nothing. The box arrays are sent
// only when there are boxes: entries beyond the count keep what they held.
void setCompositeUniforms(const CompositeUniformLocations& at, const CompositeUniforms& u);

// Draws into the bound framebuffer and viewport: the input on unit 0, the blur texture (the input
// when it is 0) on unit 1. Afterwards no program or texture is bound and unit 0 is active.
void drawCompositePass(const CompositeProgram& program, const ffglex::FFGLScreenQuad& quad,
                       const CompositeUniforms& uniforms, GLuint inputTexture, GLuint blurTexture);
