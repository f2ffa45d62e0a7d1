// Scores what a renderer covered in a clip, from its output: every shown box painted solid in a key
// colour that the grey input cannot contain.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "clip_truth.h"
#include "tools/common/image_io.h"

constexpr float kCountedFaceSide = 40.0f;  // smaller faces are not counted (but are not false area either)
constexpr float kHeadGrow = 1.5f;          // painting within a face's square grown this much is not false
constexpr float kCoveredShare = 0.5f;      // key share from which a pixel counts as covered
constexpr float kOpaqueShare = 0.9f;
constexpr int32_t kLongestAllowedRun = 2;  // the goal: once found, no face uncovered longer than this
constexpr std::array<float, 4> kSizeBands = {40.0f, 56.0f, 80.0f, 120.0f};  // lower edges of face-side bands

struct KeyColour {
    uint8_t r = 255, g = 0, b = 255;
};
// "RRGGBB" or "#RRGGBB"; false unless the colour is saturated (one channel 255, one 0).
bool parseKeyColour(const std::string& text, KeyColour& key);

// How much of the key colour an RGB(A) pixel shows over grey: 0 none, 1 solid (clamped).
float keyShare(const unsigned char* pixel, const KeyColour& key);

struct CoverageScore {
    long faceFrames = 0;     // counted faces summed over frames
    long centreCovered = 0;  // of them, face centre covered
    long centreOpaque = 0;   // of them, face centre at least kOpaqueShare key
    double areaCovered = 0;  // sum of the covered share of each face's square
    int32_t longestRun = 0;  // longest run of frames one face stayed uncovered after it was first covered
    long longRuns = 0;       // such runs longer than kLongestAllowedRun
    long appearances = 0;    // faces counted in a shot (one face over one shot is one appearance)
    long neverCovered = 0;   // appearances never covered at all
    long frames = 0;
    double falseArea = 0;    // sum over frames of the frame's share painted outside every grown face
    std::array<long, kSizeBands.size()> bandFrames{}, bandCovered{};

    void add(const CoverageScore& other);
};

// A counted face whose centre was not covered.
struct UncoveredFace {
    int32_t frame, face;
    float cx, cy, side;
    bool found;  // it had been covered before in this shot
};

// Scores one clip frame by frame; frames must come in order.
class ClipScorer {
public:
    ClipScorer(const ClipTruth& truth, const KeyColour& key) : truth(truth), key(key) {}

    // `output` is the rendered frame (RGBA, top row first, the clip's size).
    void addFrame(int32_t frame, const imageio::Image& output);
    // Closes the runs; the score of the frames added.
    CoverageScore finish();
    const std::vector<UncoveredFace>& uncovered() const { return misses; }

private:
    struct FaceRun {
        int32_t lastFrame = -2, run = 0;
        bool found = false;
    };
    const ClipTruth& truth;
    KeyColour key;
    CoverageScore score;
    std::map<std::pair<int32_t, int32_t>, FaceRun> runs;  // by shot and face
    std::vector<UncoveredFace> misses;
};
