// The look the program draws with: the effect's parameters at their defaults, then the anonymising
// look, then the user's --set settings, each "Name=value" as ffgl_host takes them.
#pragma once

#include <string>
#include <vector>

#include "framework/parameter_values.h"
#include "render/frame_drawing.h"

// Censors inside the boxes with the "Gaussian" blur at "Censor Amount" 1, strong enough that a face
// cannot be recognised, and draws nothing on top: no outline, fill, label or line.
void applyAnonymisingLook(mire::ParameterValues& values);

// False with a one-line message naming the setting that is wrong and what it accepts.
bool readAnonymiseLook(const std::vector<std::string>& settings, FrameLook& look, std::string& error);
