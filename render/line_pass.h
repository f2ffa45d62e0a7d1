// The data line pass: every strand quad of the frame in one upload and one draw, blended as
// premultiplied colour over what the framebuffer holds.
#pragma once

#include "platform/gl.h"

#include <vector>

#include "ffgl/ffglex/ffgl_gl_names.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "framework/mire_base.h"
#include "track/frame_values.h"
#include "track/parameters.h"

// The line parameters the shader reads, already read by the reading rules; a new record holds the
// defaults.
struct LineLook {
    mire::Color color = parameterDefault::LineColor;  // alpha clamped to 0..1
    float opacity = parameterDefault::LineOpacity;
    bool dashed = parameterDefault::DashedStream;
    float speed = parameterDefault::StreamSpeed;  // dash periods per second; negative runs backwards
    float dashLength = parameterDefault::DashLength;  // pixels per dash period at 1080 lines
};

// The line pass's vertex array (aPos at attribute 0, aLine at attribute 1, four floats a vertex)
// and the buffer it reads.
struct LineBuffers {
    ffglex::VertexArrayName vertexArray;
    ffglex::BufferName vertexBuffer;
};

// Makes both (the buffer empty). Leaves vertex array 0 and array buffer 0 bound.
void initialiseLineBuffers(LineBuffers& buffers);
// Deletes both; safe on buffers never made, and twice.
void releaseLineBuffers(LineBuffers& buffers);

// Draws into the bound framebuffer and viewport; nothing happens for empty vertex data. Afterwards
// blending is off with (ONE, ZERO) and no program, vertex array or array buffer is bound.
void drawLines(ffglex::FFGLShader& program, const LineBuffers& buffers, const std::vector<float>& vertices,
               const LineLook& look, const FrameValues& frame, float time);
