/*
 * Thin layer over dlopen, dlsym and dlclose that lets libraryFileIsWhole turn a file away before
 * the loader maps it.
 */
#include "ffgl/reader/shared_library.h"

#include <dlfcn.h>

#include "ffgl/reader/library_file_check.h"

void* openSharedLibrary(const std::string& path, std::string& error) {
    if (!libraryFileIsWhole(path, error))
        return nullptr;
    // RTLD_NOW makes missing functions fail here rather than at their first call, and RTLD_LOCAL
    // keeps one plugin's symbols from resolving another's.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error = reason ? reason : path;
    }
    return handle;
}

void* findSymbol(void* library, const char* name) { return dlsym(library, name); }

void closeSharedLibrary(void* library) { dlclose(library); }
