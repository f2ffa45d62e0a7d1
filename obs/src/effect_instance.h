// One instance of the effect, living on OBS's graphics thread: every call into the plugin runs
// between a snapshot of OBS's GL state and its restoration.
#pragma once

#include <cstdint>
#include <vector>

#include "ffgl/ffgl_abi.h"

struct EffectInstance {
    FFInstanceID id = nullptr;
    uint32_t width = 0, height = 0;
    std::vector<float> sentValues;  // what the instance holds, by parameter id
};

// Instantiates at the given size, or follows a size change of an existing instance.
bool ensureEffectInstance(EffectInstance& instance, uint32_t width, uint32_t height);
// Sends the values that differ from what the instance holds.
void applyParameterValues(EffectInstance& instance, const std::vector<float>& values);
// Draws one frame of `inputTexture` (width × height, in a texture of the hardware size) into `hostFbo`.
bool processEffectFrame(EffectInstance& instance, uint32_t inputTexture, uint32_t hardwareWidth,
                        uint32_t hardwareHeight, uint32_t hostFbo);
void releaseEffectInstance(EffectInstance& instance);
