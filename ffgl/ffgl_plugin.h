// Base of every plugin instance: the virtual operations plugMain routes host requests to, with
// the defaults a plugin gets when it does not override them. Declaration order is the vtable order.
#pragma once

#include <cstdint>

#include "ffgl/ffgl_abi.h"
#include "ffgl/ffgl_plugin_manager.h"

class CFFGLPlugin : public CFFGLPluginManager {
public:
    explicit CFFGLPlugin(bool supportTopLeftTextureOrientation = false);
    ~CFFGLPlugin() override = default;

    virtual FFResult InitGL(const FFGLViewportStruct* viewport);
    virtual FFResult DeInitGL();
    virtual const char* GetParameterDisplay(uint32_t index);
    virtual FFResult SetFloatParameter(uint32_t index, float value);
    virtual FFResult SetTextParameter(uint32_t index, const char* value);
    virtual float GetFloatParameter(uint32_t index);
    virtual const char* GetTextParameter(uint32_t index);
    virtual FFResult ProcessOpenGL(ProcessOpenGLStruct* data) = 0;
    virtual FFResult SetTime(double time);
    virtual FFResult SetBeatInfo(float bpm, float barPhase);
    virtual FFResult SetHostInfo(const char* hostName, const char* hostVersion);
    virtual FFResult SetSampleRate(uint32_t sampleRate);
    virtual FFResult GetInputStatus(uint32_t index);
    virtual const char* GetShortName();
    virtual FFResult Connect();
    virtual FFResult Disconnect();
    virtual FFResult Resize(const FFGLViewportStruct* viewport);

    bool SupportsTopLeftTextureOrientation() const { return topLeftOrientation; }
    const FFGLViewportStruct& viewport() const { return hostViewport; }

protected:
    FFGLViewportStruct hostViewport{0, 0, 0, 0};

private:
    bool topLeftOrientation;
    char displayBuffer[16] = {};
};
