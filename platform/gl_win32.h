// OpenGL on Windows without GLEW: opengl32's own exports for GL 1.1 (declared by <GL/gl.h>), and
// one function pointer for every later entry point in gl_functions.inc, filled by
// platform::loadGLEntryPoints. The pointers carry the GL names, so the drawing code reads the same
// as on Linux.
#pragma once

// <GL/gl.h> needs only these two from <windows.h>; leaving <windows.h> out keeps its macros (min,
// max, near, far…) away from the effect's code.
#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#endif

#include <GL/gl.h>
#include <GL/glext.h>

#define PLATFORM_GL_FUNCTION(type, name) \
    namespace platform::gl {             \
    extern type name;                    \
    }                                    \
    using platform::gl::name;
#include "platform/gl_functions.inc"
#undef PLATFORM_GL_FUNCTION
