/*
 * Creates OpenGL contexts that have no window or surface, so drawing needs a framebuffer object.
 * Every context comes from one display, initialised on first use and kept for the life of the
 * process. createContext leaves the new context current on its thread; destroyContext ends the
 * context but not the shared display.
 */
#include "tools/common/headless_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>

namespace headless {
namespace {

EGLDisplay processDisplay(std::string& error) {
    static std::once_flag once;
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string initError;
    // Runs once even when threads race here. A failure is kept too: later calls return the same
    // message without trying again.
    std::call_once(once, [] {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLDisplay d = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                                               nullptr)
                                          : EGL_NO_DISPLAY;
        if (d == EGL_NO_DISPLAY) {
            initError = "no surfaceless EGL display (is libegl-mesa0 installed?)";
            return;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(d, &major, &minor)) {
            initError = "eglInitialize failed (is libgl1-mesa-dri installed?)";
            return;
        }
        // Set only after eglInitialize succeeds, so EGL_NO_DISPLAY stands for both failures.
        display = d;
    });
    error = initError;
    return display;
}

}  // namespace

bool createContext(Context& out, std::string& error) {
    EGLDisplay display = processDisplay(error);
    if (display == EGL_NO_DISPLAY)
        return false;
    // Pairs of name and value, ended by EGL_NONE. The surface type is named because EGL asks for
    // window support by default; no pbuffer is ever created.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // The call also succeeds when nothing matches, hence the test of the count.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
        error = "no EGL config with an RGBA8 pbuffer for desktop OpenGL";
        return false;
    }
    // The bound API belongs to the thread and starts as OpenGL ES, so this must come before
    // eglCreateContext.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "eglBindAPI(EGL_OPENGL_API) failed";
        return false;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 1,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        error = "could not create an OpenGL 4.1 core context";
        return false;
    }
    // `out` is filled only after this succeeds; on failure the context is destroyed here, as the
    // caller gets no handle to it.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        error = "eglMakeCurrent without a surface failed";
        return false;
    }
    out.display = display;
    out.context = context;
    return true;
}

void makeCurrent(const Context& context) {
    eglMakeCurrent(context.display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context.context));
}

void releaseCurrent() {
    std::string ignored;
    EGLDisplay display = processDisplay(ignored);
    if (display != EGL_NO_DISPLAY)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void destroyContext(Context& context) {
    if (!context.context)
        return;
    EGLDisplay display = context.display;
    // EGL puts off destroying a context while it is current, so it is released first.
    if (eglGetCurrentContext() == context.context)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, static_cast<EGLContext>(context.context));
    // A second call then returns at the top.
    context.context = nullptr;
}

}  // namespace headless
