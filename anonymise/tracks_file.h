// The boxes of every written frame, for review or for other tools: CSV or JSON by the file's
// extension, one entry per frame and track with its id, its box in the shown picture's pixels and
// whether it was detected in that frame or filled in from its track.
#pragma once

#include <string>
#include <vector>

#include "anonymise/clip_tracks.h"

struct TracksFrame {
    long frame = 0;     // counted from 0 in the output
    double time = 0.0;  // seconds, the input's timestamp
    const std::vector<CoverBox>* boxes = nullptr;
};

// False with a reason for an extension other than .csv or .json.
bool checkTracksPath(const std::string& path, std::string& error);

bool writeTracks(const std::string& path, int width, int height, const std::vector<TracksFrame>& frames,
                 std::string& error);
