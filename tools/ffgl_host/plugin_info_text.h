// The plugin's information and parameter table as --info prints them.
#pragma once

#include <cstdio>
#include <vector>

#include "tools/ffgl_host/plugin_module.h"

void printPluginInfo(std::FILE* out, const PluginDescription& description,
                     const std::vector<ParameterDescription>& table);
