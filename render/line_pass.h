// The data line pass: every strand quad of the frame in one upload and one draw, blended as
// premultiplied colour over what the framebuffer holds.
#pragma once

#include "platform/gl.h"

#include <vector>

#include "ffgl/ffglex/ffgl_shader.h"
#include "framework/mire_base.h"
#include "track/frame_values.h"

// The line parameters the shader reads, already read by the reading rules.
struct LineLook {
    mire::Color color{1.0f, 1.0f, 1.0f, 1.0f};  // alpha clamped to 0..1
    float opacity = 0.85f;                      // "Line Opacity"
    bool dashed = true;                         // "Dashed Stream"
    float speed = 1.0f;                         // dash periods per second; negative runs backwards
    float dashLength = 10.0f;                   // pixels per dash period at 1080 lines
};

// Makes the line vertex array and its (empty) buffer: aPos at attribute 0, aLine at attribute 1,
// four floats a vertex. Leaves vertex array 0 and array buffer 0 bound.
void initialiseLineVertexArray(GLuint& vertexArray, GLuint& vertexBuffer);

// Draws into the bound framebuffer and viewport; nothing happens for empty vertex data. Afterwards
// blending is off with (ONE, ZERO) and no program, vertex array or array buffer is bound.
void drawLines(ffglex::FFGLShader& program, GLuint vertexArray, GLuint vertexBuffer, const std::vector<float>& vertices,
               const LineLook& look, const FrameValues& frame, float time);
