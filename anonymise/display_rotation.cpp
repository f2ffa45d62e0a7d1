/*
 * Converts between a stored picture and the way it is displayed: its size, its pixels and, in the
 * other direction, boxes. All three functions must be given the same rotation, and a value other
 * than 90, 180 or 270 (such as -90 or 450) counts as upright.
 */
#include "anonymise/display_rotation.h"

#include <algorithm>
#include <cmath>

#include "tools/common/picture_orientation.h"

void shownSize(int width, int height, int rotation, int& shownWidth, int& shownHeight) {
    const bool sideways = rotation == 90 || rotation == 270;
    shownWidth = sideways ? height : width;
    shownHeight = sideways ? width : height;
}

void turnForDisplay(const uint8_t* stored, int width, int height, int rotation, std::vector<uint8_t>& shown) {
    const PictureOrientation turn = rotation == 90    ? PictureOrientation::QuarterRight
                                    : rotation == 180 ? PictureOrientation::HalfTurn
                                    : rotation == 270 ? PictureOrientation::QuarterLeft
                                                      : PictureOrientation::Upright;
    showUpright(stored, width, height, turn, shown);
}

CoverBox storedBox(const CoverBox& shown, int width, int height, int rotation) {
    // Shown point (u, v) back to the stored picture, for the box's two opposite corners.
    auto back = [&](float u, float v, float& x, float& y) {
        x = u;
        y = v;
        if (rotation == 90) {
            x = v;
            y = static_cast<float>(height) - u;
        } else if (rotation == 180) {
            x = static_cast<float>(width) - u;
            y = static_cast<float>(height) - v;
        } else if (rotation == 270) {
            x = static_cast<float>(width) - v;
            y = u;
        }
    };
    float x0, y0, x1, y1;
    back(shown.x, shown.y, x0, y0);
    back(shown.x + shown.w, shown.y + shown.h, x1, y1);
    // The copy keeps the track number and the detected flag; only the geometry changes.
    CoverBox out = shown;
    // Turning swaps which corner is top-left, hence the minimum and the absolute size. With a
    // stored 1920 x 1080 picture and rotation 90, the shown box (100, 200, 50, 60) has corners
    // going to (200, 980) and (260, 930), giving (200, 930, 60, 50).
    out.x = std::min(x0, x1);
    out.y = std::min(y0, y1);
    out.w = std::abs(x1 - x0);
    out.h = std::abs(y1 - y0);
    return out;
}
