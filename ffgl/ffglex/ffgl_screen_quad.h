// Two triangles covering clip space; attribute 0 is the position, attribute 1 the texture coordinate
// with (0, 0) at the bottom-left.
#pragma once

#include "platform/gl.h"

namespace ffglex {

struct FFGLScreenQuad {
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
};

bool initialiseScreenQuad(FFGLScreenQuad& quad);
void drawScreenQuad(const FFGLScreenQuad& quad);
void releaseScreenQuad(FFGLScreenQuad& quad);

}  // namespace ffglex
