// The camera moves of the coverage benchmark, each a clip of its own over the held-out photographs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera_clip.h"

struct ClipSettings {
    int32_t width = 1280, height = 720;
    double fps = 30.0;
    double seconds = 10.0;
    uint64_t seed = 1;
};

// slow_pan, fast_pan, cuts, zoom, shake, exposure, roll.
const std::vector<std::string>& scenarioNames();

// The plan of one scenario; false when `name` is none of scenarioNames() or there are no pictures.
// Every scenario takes its photographs from one shuffled order of `pictures`, from its own place in it.
bool planScenario(const std::string& name, const std::vector<LabelledPicture>& pictures, const ClipSettings& settings,
                  ClipPlan& plan, std::string& error);
