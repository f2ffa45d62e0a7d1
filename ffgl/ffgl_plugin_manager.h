// Parameter-information store: what a host can ask about parameters without an instance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ffgl/ffgl_abi.h"

struct FFGLParameterElement {
    std::string name;
    float value = 0.0f;
};

struct FFGLParameterInfo {
    std::string name;
    uint32_t type = FF_TYPE_STANDARD;
    float defaultValue = 0.0f;
    float min = 0.0f;
    float max = 1.0f;
    std::vector<FFGLParameterElement> elements;
    std::string group;
    std::string defaultText;  // for text and file parameters
};

class CFFGLPluginManager {
public:
    CFFGLPluginManager() = default;
    virtual ~CFFGLPluginManager() = default;
    CFFGLPluginManager(const CFFGLPluginManager&) = delete;
    CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;

    // Host-facing queries; unknown indices answer nullptr / false.
    uint32_t GetNumParams() const { return static_cast<uint32_t>(params.size()); }
    const FFGLParameterInfo* GetParamInfo(uint32_t index) const;
    uint32_t GetNumInputs(bool maximum) const { return maximum ? maxInputs : minInputs; }

protected:
    // A standard float's default is clamped to 0..1 at registration, as hosts expect of the type.
    void SetParamInfo(uint32_t index, const char* name, uint32_t type, float defaultValue);
    void SetParamInfo(uint32_t index, const char* name, uint32_t elementCount, float defaultValue, uint32_t type);
    void SetParamElementInfo(uint32_t index, uint32_t element, const char* name, float value);
    void SetParamRange(uint32_t index, float min, float max);
    void SetParamGroup(uint32_t index, const std::string& group);
    void SetParamDefault(uint32_t index, float defaultValue);
    void SetMinInputs(uint32_t n) { minInputs = n; }
    void SetMaxInputs(uint32_t n) { maxInputs = n; }

private:
    FFGLParameterInfo& slot(uint32_t index);

    std::vector<FFGLParameterInfo> params;
    uint32_t minInputs = 0;
    uint32_t maxInputs = 0;
};
