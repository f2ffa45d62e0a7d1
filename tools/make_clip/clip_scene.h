// The sample clip's scene: people cut from public-domain photos (Debian's python3-skimage data)
// moving, panning and scaling over a slowly panned background, with a matte of the people.
#pragma once

#include <string>
#include <vector>

#include "tools/common/image_io.h"

// A person: a rectangle cut from a photo, pasted with rounded corners.
struct Cutout {
    const imageio::Image* photo = nullptr;
    int left = 0, top = 0, width = 0, height = 0;  // the crop in the photo
    bool mirror = false;
};

// Where a cut-out is at clip time t in 0..1: its centre in frame heights from the top-left
// (x scaled by the frame height too, so motion keeps its shape on any aspect ratio) and its
// displayed height in frame heights.
struct Track {
    float x0, y0, x1, y1;   // centre at t = 0 and t = 1
    float h0, h1;           // height at t = 0 and t = 1
    float bob;              // vertical sway amplitude
};

struct Scene {
    imageio::Image background;
    std::vector<Cutout> people;  // back to front
    std::vector<Track> tracks;
};

// Loads the photos from `dataDir`; false with a reason when one is missing.
bool loadScene(const std::string& dataDir, Scene& scene, std::string& error);

// Renders frame `index` of `count` into an opaque picture and its matte, whose first channel is
// the people's coverage (255) over the background (0).
void renderFrame(const Scene& scene, int index, int count, imageio::Image& frame, imageio::Image& matte);
