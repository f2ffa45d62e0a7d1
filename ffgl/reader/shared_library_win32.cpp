#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "ffgl/reader/shared_library.h"
#include "ffgl/reader/windows_error.h"

void* openSharedLibrary(const std::string& path, std::string& error) {
    // With a full path, the plugin's own folder is searched first for the DLLs it depends on.
    char full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    const char* name = length > 0 && length < sizeof full ? full : path.c_str();
    HMODULE module = LoadLibraryExA(name, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        error = path + ": " + windowsErrorText(GetLastError());
    return reinterpret_cast<void*>(module);
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeSharedLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
