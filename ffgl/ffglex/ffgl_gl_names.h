// GL object names that know their kind, where a bare GLuint would let a texture go where a
// framebuffer or a vertex array is meant. Each holds the name the GL gave; 0 is none.
#pragma once

#include "platform/gl.h"

namespace ffglex {

template <class Kind>
struct GLName {
    constexpr GLName() = default;
    constexpr explicit GLName(GLuint name) : id(name) {}
    GLuint id = 0;
};

using FramebufferName = GLName<struct FramebufferKind>;
using BufferName = GLName<struct BufferKind>;
using VertexArrayName = GLName<struct VertexArrayKind>;

}  // namespace ffglex
