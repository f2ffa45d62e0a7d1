// A moving camera over a strip of annotated photographs, and the exact position of every labelled
// face in every frame it films.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "held_out_pictures.h"

// Where the camera looks: the world point at the frame's centre, output pixels per world pixel, and
// the turn of the camera about its axis (radians; the picture turns the other way on screen).
struct CameraPose {
    double cx = 0.0, cy = 0.0;
    double zoom = 1.0;
    double roll = 0.0;
};

// One photograph laid into the world: top-left corner and world pixels per picture pixel.
struct Placement {
    int32_t picture;
    double x0, y0, scale;
};

struct ClipPlan {
    std::string name;
    int32_t width = 1280, height = 720;
    double fps = 30.0;
    int32_t frames = 300;
    double shutter = 0.5;       // share of the frame interval the shutter is open (motion blur)
    double noise = 1.5;         // sensor noise, grey levels (standard deviation)
    std::vector<Placement> placements;  // sorted by x0, not overlapping in x
    std::vector<double> cuts;   // shot boundaries in seconds, ascending; the pose jumps there
    std::function<CameraPose(double)> pose;
    std::function<double(double)> gain = [](double) { return 1.0; };  // exposure: a factor on the grey levels
};

// One labelled face as a frame shows it: a square turned by `roll`, in output pixels.
struct FrameFace {
    int32_t face;  // placement * 1000 + index of the face in its picture: the same in every frame
    float cx, cy, side, roll;
};

// A face counts when its side is at least `minSide` and its whole square lies inside the frame.
bool faceCounts(const FrameFace& f, int32_t width, int32_t height, float minSide);
// Whether pixel centre (x, y) lies inside the face's square grown by `grow` (1 = the face itself).
bool insideFace(const FrameFace& f, float x, float y, float grow);

// Shot number of a frame time.
int32_t shotAt(const ClipPlan& plan, double seconds);
// Faces whose square grown by half reaches into frame `frame`, at the frame's time (the middle of its
// exposure).
std::vector<FrameFace> facesInFrame(const ClipPlan& plan, const std::vector<LabelledPicture>& pictures, int32_t frame);

// Picture pyramids for sampling the world at any zoom without aliasing.
struct WorldPictures {
    std::vector<std::vector<GreyImage>> levels;  // per picture: the picture, then halvings
};
WorldPictures buildPyramids(const std::vector<LabelledPicture>& pictures);

// Renders frame `frame` as grey (width x height, top row first): the shutter's samples of the pose
// averaged, then exposure and noise. Rows are shared among `threads` threads.
void renderFrame(const ClipPlan& plan, const WorldPictures& world, int32_t frame, int32_t threads,
                 std::vector<uint8_t>& grey);
