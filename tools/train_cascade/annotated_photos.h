// Whole photographs with annotated faces (Caltech WebFaces: eye, nose and mouth points per face):
// the two box rules, the split of pictures into training, calibration and test shares, and the
// windows cut around each face for training in context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "augment.h"
#include "sample.h"

// A square face box: centre in edge coordinates (pixel (x, y) covers [x, x+1) x [y, y+1)) and side.
struct SquareBox {
    float cx, cy, side;
};

struct FacePoints {
    float leftX, leftY, rightX, rightY, mouthX, mouthY;  // eye centres (image-left first) and mouth centre
};

// The evaluation rule of the annotated photo sets: side 1.1 (eye distance + eye-to-mouth distance),
// centre between the eye midpoint and the mouth.
SquareBox evaluationBox(const FacePoints& p);

// The face pack's rule for hand-clicked points (the box the crop pack's windows use, ear to ear):
// side 0.974 x 2.24 max(eye distance, 0.9 eye-to-mouth distance), centre moved up-left by
// (0.013, 0.011) sides from between the eye midpoint and the mouth.
SquareBox packBox(const FacePoints& p);

// Eye-line angle in degrees (positive: the image-right eye is lower).
float rollDegrees(const FacePoints& p);

// Which share a picture belongs to, by a hash of its name stem ("pic00035", "sonots_00001"): one
// picture in ten is for testing, one in ten for calibrating the score filter, the rest for
// training. Every face of a picture follows it.
enum class PhotoShare { Training, Calibration, Test };
PhotoShare photoShare(const std::string& stem);

// "Caltech_WebFaces/pic00035.jpg" or "webfaces__pic00035.pgm" -> "pic00035".
std::string pictureStem(const std::string& name);

struct AnnotatedPhoto {
    std::string stem;
    std::vector<FacePoints> faces;
};

// Reads WebFaces_GroundThruth.txt (per line: file, left eye, right eye, nose, mouth as x y pairs)
// into one entry per picture, in the order of first appearance.
bool readWebFacesTruth(const std::string& path, std::vector<AnnotatedPhoto>& photos, std::string& error);

// Decodes a JPEG, PNG or PGM into grey with the detector's weights.
bool loadGreyPicture(const std::string& path, GreyImage& image);

// A square cut of a picture around one face, with room for jitter; pixels beyond the picture's
// edge repeat the edge and lie outside the valid rectangle.
struct ContextCrop {
    std::vector<uint8_t> pixels;
    int32_t side = 0;
    SquareBox box;  // in crop coordinates
    int32_t validLeft = 0, validTop = 0, validRight = 0, validBottom = 0;
    FaceCrop view() const {
        return FaceCrop{pixels.data(), side, box.cx, box.cy, box.side, validLeft, validTop, validRight, validBottom};
    }
};
ContextCrop cutContext(const GreyImage& picture, const SquareBox& box, float reach);
