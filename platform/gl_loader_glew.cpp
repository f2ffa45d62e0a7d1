#include "platform/gl_loader.h"

#include <GL/glew.h>

namespace platform {
namespace {
bool entryPointsLoaded = false;
}

bool loadGLEntryPoints() {
    if (!entryPointsLoaded) {
        // Debian's GLEW is built for GLX: on an EGL context it loads every entry point and then
        // reports GLEW_ERROR_NO_GLX_DISPLAY. The caller's version check is what decides.
        const GLenum result = glewInit();
        if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY)
            return false;
        entryPointsLoaded = true;
    }
    return true;
}
}  // namespace platform
