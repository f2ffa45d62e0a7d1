// The command line of sentinex-anonymise.
#pragma once

#include <string>
#include <vector>

struct AnonymiseOptions {
    std::string input;
    std::string output;
    std::vector<std::string> settings;  // "Name=value", after the anonymising look
    float minFace = 20.0f;              // smallest face side searched, pixels
    bool coverWeak = false;             // also cover weak tracks whose detections look like texture
    std::string tracksFile;             // .csv or .json; empty for none
    double start = 0.0;                 // seconds from the input's first frame
    double duration = -1.0;             // seconds; negative: to the end
    int quality = 18;                   // the encoder's constant-quality level (lower is better)
    std::string codec = "libx264";
    std::vector<std::string> codecOptions;  // "key=value" for the encoder
    double sequenceFps = 30.0;              // frame rate given to a numbered picture sequence
    bool quiet = false;
    bool help = false;
};

// False with a one-line message for a malformed command line.
bool parseAnonymiseOptions(int argc, char** argv, AnonymiseOptions& options, std::string& error);

extern const char* const anonymiseUsage;
