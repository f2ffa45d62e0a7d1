/*
 * Turns annotated face photos into material for training and measuring. Truth lines are grouped by
 * picture stem into photos with their face points, and the same stem decides each photo's share.
 * The box functions derive squares from those points, and cutContext copies the surroundings of
 * such a square out of a grey picture.
 */
#include "annotated_photos.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include <stb/stb_image.h>

#include "random.h"

namespace {
struct Axes {
    float ex, ey, iod, em;
};

// Gives the midpoint between the eyes, the distance between them and the distance from that
// midpoint to the mouth.
Axes axesOf(const FacePoints& p) {
    const float ex = 0.5f * (p.leftX + p.rightX), ey = 0.5f * (p.leftY + p.rightY);
    return {ex, ey, std::hypot(p.rightX - p.leftX, p.rightY - p.leftY), std::hypot(p.mouthX - ex, p.mouthY - ey)};
}
}  // namespace

// Eyes at (40, 50) and (80, 50) with the mouth at (60, 90) give centre (60, 70) and side 1.1 x 80
// = 88.
SquareBox evaluationBox(const FacePoints& p) {
    const Axes a = axesOf(p);
    return {0.5f * (a.ex + p.mouthX), 0.5f * (a.ey + p.mouthY), 1.1f * (a.iod + a.em)};
}

SquareBox packBox(const FacePoints& p) {
    const Axes a = axesOf(p);
    // The larger measure wins, so a turned head whose eyes appear close together keeps a box sized
    // by its eye-to-mouth distance.
    const float side = 0.974f * 2.24f * std::max(a.iod, 0.9f * a.em);
    return {0.5f * (a.ex + p.mouthX) - 0.013f * side, 0.5f * (a.ey + p.mouthY) - 0.011f * side, side};
}

float rollDegrees(const FacePoints& p) {
    return static_cast<float>(std::atan2(p.rightY - p.leftY, p.rightX - p.leftX) * 180.0 / 3.141592653589793);
}

// Depends on the stem alone, so a photo keeps its share whatever the list's order or length.
// Changing the hash or constant would reshuffle them.
PhotoShare photoShare(const std::string& stem) {
    switch (mixBits(hashName(stem.data(), stem.size()) ^ 0x70686f746full) % 10) {
        case 0: return PhotoShare::Test;
        case 1: return PhotoShare::Calibration;
        default: return PhotoShare::Training;
    }
}

// "dir/set__face.x.jpg" becomes "face": folder, prefix and everything from the first dot are
// dropped.
std::string pictureStem(const std::string& name) {
    std::string stem = name.substr(name.find_last_of('/') + 1);
    const size_t prefix = stem.find("__");
    if (prefix != std::string::npos)
        stem = stem.substr(prefix + 2);
    return stem.substr(0, stem.find('.'));
}

bool readWebFacesTruth(const std::string& path, std::vector<AnnotatedPhoto>& photos, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::unordered_map<std::string, size_t> index;
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string file;
        float v[8];
        if (!(ss >> file))
            continue;
        for (float& x : v)
            if (!(ss >> x)) {
                error = "malformed line in " + path + ": " + line;
                return false;
            }
        const std::string stem = pictureStem(file);
        // A stem seen before keeps its index, so several faces gather under one photo.
        auto [it, added] = index.emplace(stem, photos.size());
        if (added)
            photos.push_back(AnnotatedPhoto{stem, {}});
        photos[it->second].faces.push_back(FacePoints{v[0], v[1], v[2], v[3], v[6], v[7]});  // nose unused
    }
    return true;
}

bool loadGreyPicture(const std::string& path, GreyImage& image) {
    int w = 0, h = 0, channels = 0;
    uint8_t* pixels = stbi_load(path.c_str(), &w, &h, &channels, 1);  // stb's grey: (77 R + 150 G + 29 B) >> 8
    if (!pixels)
        return false;
    image.rows = h;
    image.cols = w;
    image.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h);
    stbi_image_free(pixels);
    return true;
}

ContextCrop cutContext(const GreyImage& picture, const SquareBox& box, float reach) {
    ContextCrop crop;
    crop.side = std::max(2, static_cast<int32_t>(std::ceil(2.0f * reach * box.side)));
    const int32_t left = static_cast<int32_t>(std::floor(box.cx - 0.5f * crop.side));
    const int32_t top = static_cast<int32_t>(std::floor(box.cy - 0.5f * crop.side));
    crop.box = SquareBox{box.cx - left, box.cy - top, box.side};
    // The valid edges bound the part covered by real pixels: with left = -10 it starts at column
    // 10.
    crop.validLeft = std::clamp(-left, 0, crop.side);
    crop.validTop = std::clamp(-top, 0, crop.side);
    crop.validRight = std::clamp(picture.cols - left, 0, crop.side);
    crop.validBottom = std::clamp(picture.rows - top, 0, crop.side);
    crop.pixels.resize(static_cast<size_t>(crop.side) * crop.side);
    for (int32_t r = 0; r < crop.side; ++r)
        for (int32_t c = 0; c < crop.side; ++c) {
            // Outside the picture the nearest edge pixel is repeated, so the picture must not be
            // empty.
            const int32_t pr = std::clamp(top + r, 0, picture.rows - 1), pc = std::clamp(left + c, 0, picture.cols - 1);
            crop.pixels[static_cast<size_t>(r) * crop.side + c] = picture.pixels[static_cast<size_t>(pr) * picture.cols + pc];
        }
    return crop;
}
