// The look the program draws with: the effect's parameters at their defaults, then the anonymising
// look, then the user's --set settings, each "Name=value" as ffgl_host takes them.
#pragma once

#include <string>
#include <vector>

#include "render/frame_drawing.h"

// Censor inside the boxes, strong enough that a face cannot be recognised, and nothing drawn on
// top: no outline, fill, label or line.
extern const std::vector<std::string> anonymisingSettings;

// False with a one-line message naming the setting that is wrong and what it accepts.
bool readAnonymiseLook(const std::vector<std::string>& settings, FrameLook& look, std::string& error);
