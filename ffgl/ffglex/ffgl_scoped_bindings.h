// Bindings that undo themselves when the scope ends, so every exit path hands the default state back.
#pragma once

#include "platform/gl.h"

namespace ffglex {

class ScopedTextureBinding {
public:
    ScopedTextureBinding(GLenum unit, GLuint texture) : unit(unit) {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    // Selects its own unit again, because code inside the scope may have activated another, then
    // leaves unit 0 active. The unit ends with no texture, not with the one bound before.
    ~ScopedTextureBinding() {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    ScopedTextureBinding(const ScopedTextureBinding&) = delete;
    ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

private:
    GLenum unit;
};

// For GL_ELEMENT_ARRAY_BUFFER the binding belongs to the current vertex array, so ending this
// scope while one is bound detaches its index buffer.
class ScopedBufferBinding {
public:
    ScopedBufferBinding(GLenum target, GLuint buffer) : target(target) { glBindBuffer(target, buffer); }
    ~ScopedBufferBinding() { glBindBuffer(target, 0); }
    ScopedBufferBinding(const ScopedBufferBinding&) = delete;
    ScopedBufferBinding& operator=(const ScopedBufferBinding&) = delete;

private:
    GLenum target;
};

class ScopedVAOBinding {
public:
    explicit ScopedVAOBinding(GLuint vertexArray) { glBindVertexArray(vertexArray); }
    ~ScopedVAOBinding() { glBindVertexArray(0); }
    // A copy would unbind a second time, possibly in the middle of another scope.
    ScopedVAOBinding(const ScopedVAOBinding&) = delete;
    ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;
};

}  // namespace ffglex
