/*
 * Holds one record per parameter in a vector that the plugin fills by index and the host queries.
 * The setters reach records through slot, which creates missing ones, so indices may be registered
 * in any order; a skipped index stays a nameless standard float.
 */
#include "ffgl/ffgl_plugin_manager.h"

#include <algorithm>

const FFGLParameterInfo* CFFGLPluginManager::GetParamInfo(uint32_t index) const {
    return index < params.size() ? &params[index] : nullptr;
}

// Growing may move the records, which invalidates earlier references and pointers from
// GetParamInfo, so registration should be finished before a host asks.
FFGLParameterInfo& CFFGLPluginManager::slot(uint32_t index) {
    if (index >= params.size())
        params.resize(index + 1);
    return params[index];
}

void CFFGLPluginManager::SetParamInfo(uint32_t index, const char* name, uint32_t type, float defaultValue) {
    FFGLParameterInfo& p = slot(index);
    p.name = name ? name : "";
    p.type = type;
    p.defaultValue = type == FF_TYPE_STANDARD ? std::clamp(defaultValue, 0.0f, 1.0f) : defaultValue;
}

void CFFGLPluginManager::SetParamInfo(uint32_t index, const char* name, uint32_t elementCount, float defaultValue,
                                      uint32_t type) {
    SetParamInfo(index, name, type, defaultValue);
    FFGLParameterInfo& p = slot(index);
    // Replaces earlier elements with unnamed ones valued 0, 1, 2 and so on, so SetParamElementInfo
    // has to come after this call.
    p.elements.assign(elementCount, FFGLParameterElement{});
    for (uint32_t i = 0; i < elementCount; ++i)
        p.elements[i].value = static_cast<float>(i);
}

void CFFGLPluginManager::SetParamElementInfo(uint32_t index, uint32_t element, const char* name, float value) {
    FFGLParameterInfo& p = slot(index);
    if (element >= p.elements.size())
        p.elements.resize(element + 1);
    p.elements[element] = FFGLParameterElement{name ? name : "", value};
}

void CFFGLPluginManager::SetParamRange(uint32_t index, float min, float max) {
    FFGLParameterInfo& p = slot(index);
    p.min = min;
    p.max = max;
}

void CFFGLPluginManager::SetParamGroup(uint32_t index, const std::string& group) { slot(index).group = group; }

void CFFGLPluginManager::SetParamDefault(uint32_t index, float defaultValue) { slot(index).defaultValue = defaultValue; }
