/*
 * Uploads line vertices and draws them as blended triangles in one call. initialiseLineBuffers
 * records the vertex layout once in the vertex array, so it has to run before drawLines, which
 * then only refills the buffer. A GL context must be current throughout.
 */
#include "render/line_pass.h"

#include <cstdint>

void initialiseLineBuffers(LineBuffers& buffers) {
    glGenVertexArrays(1, &buffers.vertexArray.id);
    glGenBuffers(1, &buffers.vertexBuffer.id);
    glBindVertexArray(buffers.vertexArray.id);
    glBindBuffer(GL_ARRAY_BUFFER, buffers.vertexBuffer.id);
    glEnableVertexAttribArray(0);
    // A vertex is four floats, 16 bytes, with the second pair at byte 8. The pointer calls record
    // the array buffer bound at that moment, so the bind above has to come first.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(uintptr_t{8}));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void releaseLineBuffers(LineBuffers& buffers) {
    if (buffers.vertexBuffer.id)
        glDeleteBuffers(1, &buffers.vertexBuffer.id);
    if (buffers.vertexArray.id)
        glDeleteVertexArrays(1, &buffers.vertexArray.id);
    buffers = {};
}

void drawLines(ffglex::FFGLShader& program, const LineBuffers& buffers, const std::vector<float>& vertices,
               const LineLook& look, const FrameValues& frame, float time) {
    if (vertices.empty())
        return;
    glUseProgram(program.GetGLID());
    program.Set("uRes", frame.width, frame.height);
    program.Set("uColor", look.color.r, look.color.g, look.color.b);
    program.Set("uTime", time);
    program.Set("uSpeed", look.speed);
    program.Set("uDash", look.dashLength * frame.scale);
    program.Set("uDashed", look.dashed ? 1 : 0);
    program.Set("uOpacity", look.opacity * look.color.a);

    const GLsizeiptr bytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(float));
    glBindVertexArray(buffers.vertexArray.id);
    glBindBuffer(GL_ARRAY_BUFFER, buffers.vertexBuffer.id);
    // This replaces the storage but keeps the buffer name, so the attribute pointers recorded in
    // the vertex array stay valid.
    glBufferData(GL_ARRAY_BUFFER, bytes, vertices.data(), GL_STREAM_DRAW);

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // For example, 24 floats are 96 bytes, giving 6 vertices or two triangles.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(bytes / 16));

    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glUseProgram(0);
}
