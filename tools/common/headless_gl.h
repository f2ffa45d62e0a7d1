// A headless OpenGL 4.1 core context: on Linux Mesa's surfaceless EGL platform, where one EGL
// display serves the whole process (re-initialising it leaks JIT memory) and contexts come and go
// freely; on Windows a WGL context on a hidden window.
#pragma once

#include <string>

namespace headless {

struct Context {
    void* display = nullptr;  // EGL display; on Windows the window's device context
    void* context = nullptr;  // EGL or WGL context
    void* window = nullptr;   // Windows only: the hidden window
};

// Creates a context and makes it current on the calling thread; `error` says why on failure.
bool createContext(Context& out, std::string& error);
void makeCurrent(const Context& context);
void releaseCurrent();
void destroyContext(Context& context);

// The renderer string of the current context (e.g. contains "llvmpipe").
std::string rendererName();

// An RGBA8 texture with linear filtering and clamped edges, filled from tightly packed rows in GL
// order (bottom row first); `rgba` may be null for an uninitialised texture.
unsigned int uploadTexture(int width, int height, const unsigned char* rgba);

}  // namespace headless
