/*
 * Uploads six fixed vertices once and records their layout in a vertex array, so drawing needs
 * only that one binding. The caller initialises with a current context, binds its own shader
 * before each draw, and releases while the context still exists.
 */
#include "ffgl/ffglex/ffgl_screen_quad.h"

#include <cstdint>

namespace ffglex {
namespace {
// u, v, x, y, z per vertex.
const float quadVertices[6][5] = {
    {0, 1, -1, 1, 0}, {1, 1, 1, 1, 0}, {0, 0, -1, -1, 0}, {0, 0, -1, -1, 0}, {1, 1, 1, 1, 0}, {1, 0, 1, -1, 0},
};
constexpr GLsizei stride = 5 * sizeof(float);
}  // namespace

bool initialiseScreenQuad(FFGLScreenQuad& quad) {
    glGenVertexArrays(1, &quad.vertexArray);
    glGenBuffers(1, &quad.vertexBuffer);
    if (quad.vertexArray == 0 || quad.vertexBuffer == 0) {
        // One of the two names may have been created, so the release frees whichever is there.
        releaseScreenQuad(quad);
        return false;
    }
    glBindVertexArray(quad.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, quad.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quadVertices, quadVertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // The position follows u and v, two four-byte floats, hence offset 8 in a stride of 20.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(uintptr_t{8}));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void drawScreenQuad(const FFGLScreenQuad& quad) {
    if (quad.vertexArray == 0 || quad.vertexBuffer == 0)
        return;
    glBindVertexArray(quad.vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

void releaseScreenQuad(FFGLScreenQuad& quad) {
    if (quad.vertexBuffer)
        glDeleteBuffers(1, &quad.vertexBuffer);
    if (quad.vertexArray)
        glDeleteVertexArrays(1, &quad.vertexArray);
    quad.vertexBuffer = 0;
    quad.vertexArray = 0;
}

}  // namespace ffglex
