/*
 * The version is asked only after the entry points have loaded, since the query is itself a GL
 * call; 4.0 fails, 4.1 passes.
 */
#include "ffgl/ffgl_gl_loader.h"

#include "platform/gl.h"
#include "platform/gl_loader.h"

namespace ffgl {
namespace {
bool contextIsAtLeast41() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major > 4 || (major == 4 && minor >= 1);
}
}  // namespace

bool loadGL() { return platform::loadGLEntryPoints() && contextIsAtLeast41(); }
}  // namespace ffgl
