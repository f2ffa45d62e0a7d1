#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/library_lifetime.h"

namespace platform {

void keepLibraryLoaded() {
    static const bool pinned = [] {
        HMODULE module = nullptr;
        // The module that holds this function: the plugin DLL (or the executable it is linked into).
        return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                  reinterpret_cast<LPCSTR>(&keepLibraryLoaded), &module) != 0;
    }();
    (void)pinned;
}

}  // namespace platform
