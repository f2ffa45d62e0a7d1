// Pictures whose container says to turn them for display (phone video) are searched for faces the
// way they are shown, since the cascade finds upright faces; boxes then go back to the stored picture.
#pragma once

#include <cstdint>
#include <vector>

#include "anonymise/clip_tracks.h"

// The shown size of a stored width x height picture turned `rotation` degrees clockwise.
void shownSize(int width, int height, int rotation, int& shownWidth, int& shownHeight);

// Turns top-down RGBA rows of the stored picture into the shown picture.
void turnForDisplay(const uint8_t* stored, int width, int height, int rotation, std::vector<uint8_t>& shown);

// A box of the shown picture (pixels, y down) in the stored picture of width x height.
CoverBox storedBox(const CoverBox& shown, int width, int height, int rotation);
