// Loading a plugin library and finding its entry points: dlopen on Linux and macOS, LoadLibrary on
// Windows.
#pragma once

#include <string>

// The library's handle, or null with the system's reason in `error`.
void* openSharedLibrary(const std::string& path, std::string& error);
// The address of an exported symbol, or null.
void* findSymbol(void* library, const char* name);
void closeSharedLibrary(void* library);
