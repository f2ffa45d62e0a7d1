// OBS properties, defaults and settings made from the effect's own parameter table. A parameter's
// settings key is its name as the effect reports it; options are stored as their element names,
// numbers as doubles, booleans as booleans, and a colour's four parameters as one OBS colour under
// the name of its hue parameter.
#pragma once

#include <obs-module.h>

#include <vector>

#include "ffgl/reader/plugin_module.h"

void addParameterProperties(obs_properties_t* properties, const std::vector<ParameterDescription>& table);
void setParameterDefaults(obs_data_t* settings, const std::vector<ParameterDescription>& table);
// One value per parameter id, as the effect takes it through its set-parameter call.
std::vector<float> parameterValues(obs_data_t* settings, const std::vector<ParameterDescription>& table);

// How many parameters from `id` on make up one colour (hue, then saturation, brightness, alpha);
// 0 when `id` is not a hue.
size_t colourComponentCount(const std::vector<ParameterDescription>& table, size_t id);
