// The plugin's information and parameter table as --info prints them.
#pragma once

#include <cstdio>
#include <vector>

#include "ffgl/reader/plugin_module.h"

void printPluginInfo(std::FILE* out, const PluginDescription& description,
                     const std::vector<ParameterDescription>& table);
