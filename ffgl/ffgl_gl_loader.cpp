#include "ffgl/ffgl_gl_loader.h"

#include <GL/glew.h>

namespace ffgl {
namespace {
bool entryPointsLoaded = false;

bool contextIsAtLeast41() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major > 4 || (major == 4 && minor >= 1);
}
}  // namespace

bool loadGL() {
    if (!entryPointsLoaded) {
        // Debian's GLEW is built for GLX: on an EGL context it loads every entry point and then
        // reports GLEW_ERROR_NO_GLX_DISPLAY. The version check below is what decides.
        GLenum result = glewInit();
        if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY)
            return false;
        entryPointsLoaded = true;
    }
    return contextIsAtLeast41();
}
}  // namespace ffgl
