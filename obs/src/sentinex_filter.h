// The "Sentinex Lens" video filter: runs the effect on the filtered source's picture each frame.
#pragma once

#include <obs-module.h>

// Filter ids contain "sentinex" so that scripts and remote control can find it.
constexpr const char* kSentinexFilterId = "sentinex_lens_filter";

const obs_source_info& sentinexFilterInfo();
