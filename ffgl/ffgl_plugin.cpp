/*
 * Supplies neutral answers for requests a plugin does not override. Notifications such as time and
 * beat succeed without effect, while parameter setters fail, so a plugin that registers parameters
 * must supply its own. InitGL and Resize record the host's viewport, and an override has to call
 * them if viewport() is to stay current.
 */
#include "ffgl/ffgl_plugin.h"

#include <cstdio>

CFFGLPlugin::CFFGLPlugin(bool supportTopLeftTextureOrientation) : topLeftOrientation(supportTopLeftTextureOrientation) {}

FFResult CFFGLPlugin::InitGL(const FFGLViewportStruct* viewport) {
    if (viewport)
        hostViewport = *viewport;
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::DeInitGL() { return FF_SUCCESS; }

// The text lives in this instance's buffer and is overwritten by its next call, so the host must
// copy what it wants to keep. A value of 0.5 reads 0.500000.
const char* CFFGLPlugin::GetParameterDisplay(uint32_t index) {
    const FFGLParameterInfo* info = GetParamInfo(index);
    if (!info)
        return nullptr;
    if (info->type == FF_TYPE_TEXT || info->type == FF_TYPE_FILE) {
        const char* text = GetTextParameter(index);
        std::snprintf(displayBuffer, sizeof displayBuffer, "%s", text ? text : "");
    } else {
        // snprintf truncates and always terminates: at most 15 characters plus NUL.
        std::snprintf(displayBuffer, sizeof displayBuffer, "%f", static_cast<double>(GetFloatParameter(index)));
    }
    return displayBuffer;
}

FFResult CFFGLPlugin::SetFloatParameter(uint32_t, float) { return FF_FAIL; }
FFResult CFFGLPlugin::SetTextParameter(uint32_t, const char*) { return FF_FAIL; }
float CFFGLPlugin::GetFloatParameter(uint32_t) { return 0.0f; }
const char* CFFGLPlugin::GetTextParameter(uint32_t) { return ""; }

// The effect keeps its own clock and has no use for the host's time, beat, identity or sample
// rate: these calls succeed and change nothing.
FFResult CFFGLPlugin::SetTime(double) { return FF_SUCCESS; }
FFResult CFFGLPlugin::SetBeatInfo(float, float) { return FF_SUCCESS; }
FFResult CFFGLPlugin::SetHostInfo(const char*, const char*) { return FF_SUCCESS; }
FFResult CFFGLPlugin::SetSampleRate(uint32_t) { return FF_SUCCESS; }

// Judges by the declared maximum, not by what is connected: with a maximum of 2, inputs 0 and 1
// are in use and 2 fails.
FFResult CFFGLPlugin::GetInputStatus(uint32_t index) {
    return index < GetNumInputs(true) ? FF_INPUT_INUSE : FF_FAIL;
}

const char* CFFGLPlugin::GetShortName() { return nullptr; }
FFResult CFFGLPlugin::Connect() { return FF_SUCCESS; }
FFResult CFFGLPlugin::Disconnect() { return FF_SUCCESS; }

FFResult CFFGLPlugin::Resize(const FFGLViewportStruct* viewport) {
    if (!viewport)
        return FF_FAIL;
    hostViewport = *viewport;
    return FF_SUCCESS;
}
