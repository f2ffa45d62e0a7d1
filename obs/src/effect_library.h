// The effect library, opened once per OBS process from the module's own folder and spoken to only
// through plugMain: its parameter table is read once, when the module loads.
#pragma once

#include <string>
#include <vector>

#include "ffgl/reader/plugin_module.h"

struct EffectLibrary {
    PluginModule plugin;
    std::vector<ParameterDescription> parameters;
    std::string path;
    std::string error;  // why the library is not usable; empty when it is
    bool initialised = false;
};

// The library of this OBS process (one per process, as FFGL hosts keep it).
EffectLibrary& effectLibrary();
bool effectLibraryReady();

// Module load and unload: opening runs the library's initialisation, closing its de-initialisation.
bool openEffectLibrary(const char* fileName);
void closeEffectLibrary();
