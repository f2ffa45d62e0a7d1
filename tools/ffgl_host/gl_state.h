// The GL state a plugin must hand back after every call, read from the context and compared with
// what the host expects; and the host's reset to that state.
#pragma once

#include "platform/gl.h"

#include <string>
#include <vector>

// The host's framebuffer and viewport: set before every call, expected back after a frame (a
// frame must end drawing into them; instantiation and de-instantiation draw nothing).
struct ExpectedGlState {
    GLuint framebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    bool checkTarget = true;
};

// Texture units the check looks at: a plugin may have used any of them.
constexpr int kCheckedTextureUnits = 8;

// One line per leaked piece of state ("pixel pack buffer 7 left bound"); empty when clean.
std::vector<std::string> findStateLeaks(const ExpectedGlState& expected);

// Puts the context back into the state the host hands to a plugin.
void resetGlState(const ExpectedGlState& expected);
