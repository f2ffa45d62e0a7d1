#include "render/line_pass.h"

#include <cstdint>

void initialiseLineVertexArray(GLuint& vertexArray, GLuint& vertexBuffer) {
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(uintptr_t{8}));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void drawLines(ffglex::FFGLShader& program, GLuint vertexArray, GLuint vertexBuffer, const std::vector<float>& vertices,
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
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, bytes, vertices.data(), GL_STREAM_DRAW);

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(bytes / 16));

    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glUseProgram(0);
}
