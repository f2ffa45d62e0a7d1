// Faces in one whole frame, for anonymising: the cascade scan at the frame's own size, set to miss as
// little as it can, since a false box costs a little picture and a missed face leaks a person.
#pragma once

#include <cstdint>
#include <vector>

#include "detect/scan.h"
#include "detect/tilted_cascade.h"

struct FaceBox {
    float x, y, w, h;  // frame pixels, top-left corner, y down
    float score;       // merged cascade score: higher is surer
    // The accepted windows the box was merged from. On a face they gather closely around one place
    // and size and the turned scans take it too; on texture the cascade takes for a face they scatter
    // more and the turned scans agree less often. A box made elsewhere keeps these defaults, which say
    // nothing against it.
    int32_t windows = 0;
    int32_t uprightWindows = 0;   // of them, those of the upright scan
    float placeSpread = 0.0f;     // their centres' root mean square distance from the box's, over its side
    float sizeSpread = 0.0f;      // the standard deviation of their sides' logarithms
    bool turnedSearched = false;  // the turned scans searched windows of its size
};

struct FaceFinding {
    float minFacePixels = 20.0f;  // smallest face side searched
    float scaleStep = faceScaleStep;  // window sides grow by this factor, in every scan
    float stride = faceStrideFactor;  // upright window step over window side
    bool tilted = true;           // also scan the trees turned a little in the picture plane
    float tiltDegrees = 20.0f;    // how far the turned scans turn, each way
    // Each turned scan would cost half the upright one. Most of it goes to the smallest windows and the
    // densest steps, so they start at a larger face and step a little farther: 40 % of the time, as
    // many faces, fewer false boxes.
    float tiltedMinFacePixels = 26.0f;
    float tiltedStride = 0.12f;  // window step over window side
    // Smallest merged score kept. The live effect keeps 5.5 at its default "Sensitivity"; here a weak
    // face is worth the odd false box, and the clip tracks drop weak boxes that no neighbour supports.
    // With the turned scans a face gathers more windows, and so does a texture: 2.5 keeps about as many
    // false boxes as 2 does upright, and more faces.
    float scoreThreshold = 2.5f;
};

// The settings with the turned cascades they scan with. Turning the trees depends only on the angle:
// it is done once for a run, not for every frame, and any number of threads read the result at once.
struct FaceFinder {
    FaceFinding finding;
    std::vector<TiltedCascade> tilted;  // the cascade turned each way; none when the turned scans are off
};

FaceFinder faceFinder(const FaceFinding& finding);

// `rgba` holds width x height RGBA8 pixels, top row first, rows packed. Safe to call from several
// threads at once; the result depends only on the pixels and the settings.
std::vector<FaceBox> findFaces(const uint8_t* rgba, int32_t width, int32_t height, const FaceFinder& finder);
