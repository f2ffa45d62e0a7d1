// What a plugin hands the SDK layer: its identity and its factory. The plugin defines
// ffglPluginDescription() once; plugMain reads it.
#pragma once

#include <cstdint>

#include "ffgl/ffgl_abi.h"

class CFFGLPlugin;

using FFGLFactory = FFResult (*)(CFFGLPlugin** instance);

struct FFGLPluginDescription {
    FFGLFactory factory;
    const char* uniqueId;  // exactly four characters
    const char* name;      // at most sixteen characters
    uint32_t apiMajor;
    uint32_t apiMinor;
    uint32_t pluginMajor;
    uint32_t pluginMinor;
    uint32_t type;
    const char* description;
    const char* about;
};

const FFGLPluginDescription& ffglPluginDescription();
