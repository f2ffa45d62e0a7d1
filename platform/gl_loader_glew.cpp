#include "platform/gl_loader.h"

#include <GL/glew.h>

namespace platform {
bool resolveGLEntryPoints() {
    // Debian's GLEW is built for GLX: on an EGL context it loads every entry point and then
    // reports GLEW_ERROR_NO_GLX_DISPLAY. The caller's version check is what decides.
    const GLenum result = glewInit();
    return result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY;
}
}  // namespace platform
