// One instance's parameter values, indexed by parameter id, and the reading rules every consumer
// uses. Plain data: a program that draws the effect's look without an effect instance reads its
// values through the same rules.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/option_table.h"

namespace mire {

struct Color {
    float r, g, b, a;
};

// Nearest integer, halves away from zero: how options and integers are read.
int roundOption(float value);

// The value a parameter of this FFGL type and range stores when `x` is sent: standard and integer
// values clamped to the range, option values to the elements; NaN and infinity are refused by the
// caller before this.
float acceptedValue(uint32_t type, float min, float max, size_t elementCount, float x);

struct ParameterValues {
    std::vector<float> values;

    float value(uint32_t id) const { return values[id]; }
    int optionValue(uint32_t id) const { return roundOption(values[id]); }
    template <class Option>
    Option option(uint32_t id) const {
        return clampOption<Option>(optionValue(id));
    }
    bool boolValue(uint32_t id) const { return values[id] > 0.5f; }
    // The colour whose hue parameter is `hueId`; saturation, brightness and alpha follow it.
    Color readColor(uint32_t hueId) const;
};

}  // namespace mire
