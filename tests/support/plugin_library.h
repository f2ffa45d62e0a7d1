// The built plugin loaded with dlopen and spoken to only through its two exported entry points.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "ffgl/ffgl_abi.h"
#include "tests/support/gl_test.h"

class PluginLibrary {
public:
    // If the module cannot be opened, the handle and both entry points stay null, which loaded()
    // reports.
    PluginLibrary() {
        handle = dlopen(testgl::pluginPath(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        main = reinterpret_cast<PlugMainFunc>(dlsym(handle, "plugMain"));
        setLog = reinterpret_cast<SetLogCallbackFunc>(dlsym(handle, "SetLogCallback"));
    }
    // Closing the module can unmap its code, so the entry points must not be called afterwards and
    // instances have to be gone by then.
    ~PluginLibrary() {
        if (handle)
            dlclose(handle);
    }
    // A copy would close the same handle a second time.
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool loaded() const { return main && setLog; }

    // Calls through `main` without a check, so a test has to see loaded() return true first.
    FFMixed call(uint32_t code, FFMixed input = ffFromUInt(0), FFInstanceID instance = nullptr) const {
        return main(code, input, instance);
    }
    uint32_t callUInt(uint32_t code, uint32_t input = 0, FFInstanceID instance = nullptr) const {
        return call(code, ffFromUInt(input), instance).UIntValue;
    }
    FFMixed callPtr(uint32_t code, const void* input, FFInstanceID instance = nullptr) const {
        return call(code, ffFromPointer(input), instance);
    }

    // Instantiates with the given viewport; nullptr when the plugin answered FAIL.
    FFInstanceID instantiate(uint32_t width, uint32_t height) const {
        FFGLViewportStruct viewport{0, 0, width, height};
        void* p = callPtr(FF_INSTANTIATE_GL, &viewport).PointerValue;
        // The failure code comes back in the same union as the instance pointer, so it is compared
        // as a pointer value and turned into nullptr.
        return p == reinterpret_cast<void*>(uintptr_t{FF_FAIL}) ? nullptr : p;
    }

    PlugMainFunc main = nullptr;
    SetLogCallbackFunc setLog = nullptr;

private:
    void* handle = nullptr;
};
