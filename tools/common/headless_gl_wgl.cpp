// WGL: a legacy context on a hidden window answers wglGetProcAddress for
// wglCreateContextAttribsARB, which then makes the 4.1 core context on the same window.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "tools/common/headless_gl.h"

#include <GL/gl.h>
#include <GL/wglext.h>

namespace headless {
namespace {

// Registration and CreateWindowA must use the same name.
const char* const kWindowClass = "SentinexHeadlessGL";

bool registerWindowClass() {
    // Registering a name twice fails, so the class is registered on the first call and the result,
    // good or bad, is kept.
    static const bool registered = [] {
        WNDCLASSA windowClass{};
        // Gives the window a device context of its own that lasts as long as the window, so
        // Context can keep it without releasing it.
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassA(&windowClass) != 0;
    }();
    return registered;
}

// A window's pixel format can be set only once; the legacy and the core context both use this one.
// ChoosePixelFormat returns the nearest match, or 0 on failure.
bool choosePixelFormat(HDC dc) {
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.iLayerType = PFD_MAIN_PLANE;
    const int index = ChoosePixelFormat(dc, &format);
    return index != 0 && SetPixelFormat(dc, index, &format);
}

// The core context, made through the legacy one, which is gone again when this returns.
HGLRC createCoreContext(HDC dc, std::string& error) {
    // wglGetProcAddress answers only while a context is current, so the legacy one must be bound
    // before the lookup.
    HGLRC legacy = wglCreateContext(dc);
    if (!legacy || !wglMakeCurrent(dc, legacy)) {
        if (legacy)
            wglDeleteContext(legacy);
        error = "could not create a WGL context";
        return nullptr;
    }
    auto createContextAttribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 4, WGL_CONTEXT_MINOR_VERSION_ARB, 1,
                              WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
    HGLRC core = createContextAttribs ? createContextAttribs(dc, nullptr, attributes) : nullptr;
    // Leaves the thread with no current context; createContext has to bind the core one itself.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (!core)
        error = createContextAttribs ? "could not create an OpenGL 4.1 core context"
                                     : "the driver has no wglCreateContextAttribsARB";
    return core;
}

}  // namespace

// The order is fixed: class, window, pixel format, context. Each context gets its own window, a
// failure destroys what was made so far, and `out` is written only at the end.
bool createContext(Context& out, std::string& error) {
    if (!registerWindowClass()) {
        error = "cannot register a window class";
        return false;
    }
    // Never shown: it only carries the pixel format; drawing goes into framebuffer objects.
    HWND window = CreateWindowA(kWindowClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 16, 16, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    // GetDC of a null window would return the whole screen's device context, so the window is
    // tested first.
    HDC dc = window ? GetDC(window) : nullptr;
    if (!dc || !choosePixelFormat(dc)) {
        if (window)
            DestroyWindow(window);
        error = "no window with an RGBA8 OpenGL pixel format";
        return false;
    }
    HGLRC context = createCoreContext(dc, error);
    // With a null context `error` already holds the reason from createCoreContext; only a failed
    // bind sets its own.
    if (!context || !wglMakeCurrent(dc, context)) {
        if (context) {
            wglDeleteContext(context);
            error = "wglMakeCurrent failed";
        }
        DestroyWindow(window);
        return false;
    }
    out.display = dc;
    out.context = context;
    out.window = window;
    return true;
}

void makeCurrent(const Context& context) {
    wglMakeCurrent(static_cast<HDC>(context.display), static_cast<HGLRC>(context.context));
}

void releaseCurrent() { wglMakeCurrent(nullptr, nullptr); }

// Must run on the thread that called createContext, since Windows lets only a window's own thread
// destroy it. The context goes before the window whose device context it draws through.
void destroyContext(Context& context) {
    if (!context.context)
        return;
    if (wglGetCurrentContext() == context.context)
        wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(static_cast<HGLRC>(context.context));
    DestroyWindow(static_cast<HWND>(context.window));
    // Clears the handles, so a second call returns at once.
    context = Context{};
}

}  // namespace headless
