/*
 * Defines and fills the process-wide OpenGL function pointers. The list in gl_functions.inc is
 * expanded twice, first into null pointers and then into a table pairing each name with its
 * pointer's address, which resolveGLEntryPoints walks; a new list entry therefore needs no change
 * here.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/gl.h"
#include "platform/gl_loader.h"

#define PLATFORM_GL_FUNCTION(type, name) \
    namespace platform::gl {             \
    type name = nullptr;                 \
    }
#include "platform/gl_functions.inc"
#undef PLATFORM_GL_FUNCTION

namespace platform {
namespace {

struct EntryPoint {
    const char* name;
    void** slot;
};

#define PLATFORM_GL_FUNCTION(type, name) {#name, reinterpret_cast<void**>(&gl::name)},
const EntryPoint entryPoints[] = {
#include "platform/gl_functions.inc"
};
#undef PLATFORM_GL_FUNCTION

// Some drivers answer 1, 2, 3 or -1 instead of null for a name they do not know.
void* resolve(const char* name) {
    auto* address = reinterpret_cast<void*>(wglGetProcAddress(name));
    const auto value = reinterpret_cast<intptr_t>(address);
    if (value >= -1 && value <= 3)
        address = nullptr;
    // wglGetProcAddress does not return the GL 1.1 functions, which opengl32.dll exports itself.
    if (!address)
        if (HMODULE opengl32 = GetModuleHandleA("opengl32.dll"))
            address = reinterpret_cast<void*>(GetProcAddress(opengl32, name));
    return address;
}

}  // namespace

bool resolveGLEntryPoints() {
    // wglGetProcAddress answers only while a context is current.
    if (!wglGetCurrentContext())
        return false;
    // Each call refills every slot, so a retry after a failure starts afresh.
    for (const EntryPoint& entry : entryPoints)
        *entry.slot = resolve(entry.name);
    for (const EntryPoint& entry : entryPoints)
        if (!*entry.slot)
            return false;
    return true;
}

}  // namespace platform
