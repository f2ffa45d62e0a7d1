/*
 * Common ground for plugins with exactly one input: it declares parameters, stores their values
 * and keeps the clock. The add functions give out ids in order of declaration, each the next index
 * in parameters.values, and register the same id with the plugin base, so the two lists must grow
 * together. SetFloatParameter and GetFloatParameter then work on that store by id, and
 * advanceClock refreshes time and deltaTime.
 */
#include "framework/mire_base.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ffgl/ffgl_hsv.h"

namespace mire {

namespace {
// The steady clock never goes back, so a change of the system's date or time cannot disturb the
// animation.
int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// A negative lastTime stands for no earlier frame and gives a nominal 1/60 second. Longer gaps are
// capped, so going from 2.0 to 2.5 yields 0.1, and a clock that has not advanced yields 0.
double frameStep(double lastTime, double now) {
    if (lastTime < 0.0)
        return 1.0 / 60.0;
    if (now - lastTime > 0.0)
        return std::min(now - lastTime, 0.1);
    return 0.0;
}

Base::Base() : CFFGLPlugin(false) {
    SetMinInputs(1);
    SetMaxInputs(1);
    startTime = steadyNanoseconds();
}

uint32_t Base::declare(const char* name, int32_t type, float defaultValue) {
    // Taken before the push, so the id is the index the new value is about to get.
    const auto id = static_cast<uint32_t>(parameters.values.size());
    parameters.values.push_back(defaultValue);
    SetParamInfo(id, name, static_cast<uint32_t>(type), defaultValue);
    return id;
}

uint32_t Base::addFloat(const char* name, float defaultValue, float min, float max) {
    const uint32_t id = declare(name, FF_TYPE_STANDARD, defaultValue);
    // The store clamps a standard default to 0..1; hosts must see the real one.
    if (defaultValue < 0.0f || defaultValue > 1.0f)
        SetParamDefault(id, defaultValue);
    SetParamRange(id, min, max);
    if (!group.empty())
        SetParamGroup(id, group);
    return id;
}

uint32_t Base::addInt(const char* name, float defaultValue, float min, float max) {
    const uint32_t id = declare(name, FF_TYPE_INTEGER, defaultValue);
    SetParamRange(id, min, max);
    if (!group.empty())
        SetParamGroup(id, group);
    return id;
}

uint32_t Base::addBool(const char* name, bool defaultValue) {
    const uint32_t id = declare(name, FF_TYPE_BOOLEAN, defaultValue ? 1.0f : 0.0f);
    if (!group.empty())
        SetParamGroup(id, group);
    return id;
}

// Registers directly instead of through declare, because an option also passes its element count.
// Each element's value is its position, so a defaultIndex of 2 is stored as 2.0 and selects the
// third.
uint32_t Base::addOption(const char* name, const std::vector<const char*>& elements, int defaultIndex) {
    const auto id = static_cast<uint32_t>(parameters.values.size());
    const auto defaultValue = static_cast<float>(defaultIndex);
    parameters.values.push_back(defaultValue);
    SetParamInfo(id, name, static_cast<uint32_t>(elements.size()), defaultValue, FF_TYPE_OPTION);
    uint32_t element = 0;
    for (const char* elementName : elements) {
        SetParamElementInfo(id, element, elementName, static_cast<float>(element));
        ++element;
    }
    if (!group.empty())
        SetParamGroup(id, group);
    return id;
}

uint32_t Base::addColor(const char* name, float r, float g, float b, float a) {
    const ffgl::Hsv hsv = ffgl::rgbToHsv(r, g, b);
    const std::string base(name);
    // The four declarations must stay together and in this order. With five parameters already
    // present they get ids 5 to 8, and callers get just the 5, from which the others follow by
    // adding 1 to 3.
    const uint32_t hue = declare(name, FF_TYPE_HUE, hsv.h);
    declare((base + " Sat").c_str(), FF_TYPE_SATURATION, hsv.s);
    declare((base + " Bri").c_str(), FF_TYPE_BRIGHTNESS, hsv.v);
    declare((base + " Alpha").c_str(), FF_TYPE_ALPHA, a);
    if (!group.empty())
        for (uint32_t id = hue; id < hue + 4; ++id)
            SetParamGroup(id, group);
    return hue;
}

FFResult Base::SetFloatParameter(uint32_t id, float x) {
    if (id >= parameters.values.size())
        return FF_FAIL;
    // NaN and infinity are reported as success but dropped, so the previous value stays in force.
    if (!std::isfinite(x))
        return FF_SUCCESS;
    const FFGLParameterInfo* info = GetParamInfo(id);
    parameters.values[id] = acceptedValue(info->type, info->min, info->max, info->elements.size(), x);
    return FF_SUCCESS;
}

FFResult Base::SetTextParameter(uint32_t, const char*) { return FF_FAIL; }

float Base::GetFloatParameter(uint32_t id) {
    return id < parameters.values.size() ? parameters.values[id] : 0.0f;
}

const char* Base::GetTextParameter(uint32_t) { return ""; }

void Base::advanceClock() {
    // Measured from construction. time follows the real clock while deltaTime is capped: after a
    // stall of 3 seconds time jumps by 3 but deltaTime is 0.1. lastTime is replaced only after
    // frameStep has used it.
    const double now = static_cast<double>(steadyNanoseconds() - startTime) / 1e9;
    deltaTime = frameStep(lastTime, now);
    lastTime = now;
    time = now;
}

}  // namespace mire
