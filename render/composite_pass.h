// The composite pass: boxes, labels, fill, censoring and background in one full-screen draw.
#pragma once

#include "platform/gl.h"

#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "track/composite_uniforms.h"

// Where each field of CompositeUniforms lives in the linked program; -1 when the shader does not
// use it.
struct CompositeUniformLocations {
    GLint inputUnit = -1, maxUV = -1, res = -1, boxes = -1, info = -1, boxCount = -1, style = -1, shape = -1,
          fit = -1, background = -1, labels = -1, thickness = -1, padding = -1, labelCell = -1, dimAmount = -1,
          boxFill = -1, faceColor = -1, bodyColor = -1, time = -1, blurUnit = -1, censor = -1, censorType = -1,
          pixelCell = -1, hasBlur = -1, cornerRound = -1;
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
