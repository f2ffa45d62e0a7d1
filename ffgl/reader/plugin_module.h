// A plugin library opened with dlopen (LoadLibrary on Windows) and spoken to only through its
// exported plugMain, plus the descriptions read from it through the FFGL codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ffgl/ffgl_abi.h"

struct PluginDescription {
    std::string id;  // four characters
    std::string name;
    uint32_t type = 0;
    uint32_t apiMajor = 0, apiMinor = 0;
    bool hasExtendedInfo = false;
    uint32_t versionMajor = 0, versionMinor = 0;
    std::string description;
    std::string about;
    std::string shortName;
    uint32_t minInputs = 0, maxInputs = 0;
    bool setTimeSupported = false;
    bool topLeftTextures = false;
};

struct OptionElement {
    std::string name;
    float value = 0.0f;
};

struct ParameterDescription {
    uint32_t id = 0;
    std::string name;
    uint32_t type = 0;
    float defaultValue = 0.0f;
    std::string defaultText;  // text and file parameters
    float min = 0.0f, max = 1.0f;
    std::vector<OptionElement> elements;
    std::string group;
    bool visible = true;
};

class PluginModule {
public:
    PluginModule() = default;
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Opens the library and finds plugMain; installs `log` through SetLogCallback when exported.
    bool open(const std::string& path, FFLogCallback log, std::string& error);
    // De-initialises the plugin first when it was initialised: a plugin may keep threads for its
    // prototype, which it cannot stop safely while the system unloads it.
    void close();

    // Codes 34 and 2; the module remembers whether the plugin is initialised.
    bool initialise();
    void deinitialise();

    FFMixed call(uint32_t code, FFMixed input, FFInstanceID instance = nullptr) const;
    uint32_t callUInt(uint32_t code, uint32_t input = 0, FFInstanceID instance = nullptr) const {
        return call(code, ffFromUInt(input), instance).UIntValue;
    }
    FFMixed callPtr(uint32_t code, const void* input, FFInstanceID instance = nullptr) const {
        return call(code, ffFromPointer(input), instance);
    }

private:
    void* handle = nullptr;
    PlugMainFunc plugMain = nullptr;
    SetLogCallbackFunc setLogCallback = nullptr;
    bool initialised = false;
};

// Global questions (codes 0, 13, 33, 10). False when the plugin gives no information record.
bool describePlugin(const PluginModule& plugin, PluginDescription& out, std::string& error);

// The parameter table through codes 4, 5, 15, 6, 41, 31, 35, 36, 50, 45.
std::vector<ParameterDescription> describeParameters(const PluginModule& plugin);

const char* parameterTypeName(uint32_t type);
const char* pluginTypeName(uint32_t type);
// Whether values of this type travel as text (char*) rather than as float bits.
bool isTextParameter(uint32_t type);
// The element whose value is nearest to `value`, or -1 for a parameter without elements.
int nearestElement(const ParameterDescription& parameter, float value);
