/*
 * Renders scripted camera views of photos, reduces every frame to a signature and compares the
 * frames findCuts flags with the list each scenario carries. Scenarios with an empty list keep to
 * one shot, still or with motion, blur or brightness changes; the others splice shots together at
 * known frames. A mismatch prints the distance of each step between neighbouring signatures.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "anonymise/shot_cuts.h"
#include "tests/anonymise/camera_clip.h"

namespace {

using cameraclip::View;

constexpr int32_t frameWidth = 320, frameHeight = 180;

struct Scenario {
    std::string name;
    std::vector<View> frames;
    std::vector<int32_t> cuts;  // frames that start a new shot
};

// `count` views of one photo; `change` sets frame i's camera.
std::vector<View> shot(const char* photo, int count, const std::function<void(int, View&)>& change) {
    std::vector<View> views;
    const imageio::Image& image = cameraclip::photo(photo);
    for (int i = 0; i < count; ++i) {
        // Every frame starts afresh from the photo's centre, so an offset that `change` adds to cx
        // does not pile up from frame to frame.
        View v{&image, 0.5f * image.width, 0.5f * image.height};
        change(i, v);
        views.push_back(v);
    }
    return views;
}

// Shots are laid end to end, so a cut falls at the summed lengths before it: three shots of 12
// give cuts at 12 and 24.
std::vector<View> join(std::vector<std::vector<View>> shots) {
    std::vector<View> all;
    for (auto& s : shots)
        all.insert(all.end(), s.begin(), s.end());
    return all;
}

std::vector<Scenario> scenarios() {
    auto still = [](int, View&) {};
    // Photo pixels move by `speed` frame pixels a frame, left to right and back.
    auto pan = [](float speed, float zoom) {
        // Captures by value, since speed and zoom are gone once `pan` returns.
        return [=](int i, View& v) {
            v.zoom = zoom;
            // A triangle wave: the bracket runs from -10 at frame 0 to 10 at frame 20 and back to
            // -10 at frame 40, with no jump at the turn. At speed 54 and zoom 1.5 each step is 36
            // photo pixels.
            v.cx = 0.5f * v.photo->width + (static_cast<float>(i % 40 < 20 ? i % 20 : 20 - i % 20) - 10.0f) * speed / zoom;
        };
    };
    return {
        {"still", shot("astronaut.png", 24, still), {}},
        {"slow pan", shot("coffee.png", 30, pan(3.0f, 1.2f)), {}},
        {"fast pan, a sixth of the frame a frame", shot("chelsea.png", 30, pan(54.0f, 1.5f)), {}},
        {"fast zoom", shot("rocket.jpg", 24, [](int i, View& v) { v.zoom = 0.6f * std::pow(1.06f, i); }), {}},
        {"shake and roll", shot("motorcycle_left.png", 30, [](int i, View& v) {
             v.zoom = 0.8f;
             v.cx += 18.0f * std::sin(i * 2.1f);
             v.cy += 12.0f * std::cos(i * 1.7f);
             v.rollDegrees = 6.0f * std::sin(i * 0.9f);
         }), {}},
        {"whip pan", shot("astronaut.png", 24, [](int i, View& v) {
             v.zoom = 1.2f;
             // whip is 0 up to frame 10 and 4 from frame 14, so cx goes from 120 to 400 in four
             // steps of 70 photo pixels, or 84 frame pixels at zoom 1.2.
             const int whip = std::clamp(i - 10, 0, 4);
             v.cx = 120.0f + 70.0f * whip;
             v.blur = i >= 10 && i < 14 ? 60.0f : 0.0f;
         }), {}},
        {"exposure swing", shot("coffee.png", 30, [](int i, View& v) { v.gain = 1.0f + 0.6f * std::sin(i * 0.4f); }), {}},
        {"flash", shot("astronaut.png", 20, [](int i, View& v) { v.gain = i == 8 || i == 9 ? 3.5f : 1.0f; }), {}},
        {"cut between photos", join({shot("astronaut.png", 12, still), shot("coffee.png", 12, still)}), {12}},
        {"cuts during pans", join({shot("chelsea.png", 12, pan(20.0f, 1.3f)), shot("motorcycle_left.png", 12, pan(20.0f, 0.9f)),
                                   shot("rocket.jpg", 12, pan(-20.0f, 0.8f))}), {12, 24}},
        {"cut within one photo", join({shot("astronaut.png", 10, [](int, View& v) { v.zoom = 2.0f; v.cx = 140; v.cy = 120; }),
                                       shot("astronaut.png", 10, [](int, View& v) { v.zoom = 1.0f; v.cx = 380; v.cy = 300; })}), {10}},
        {"cut to a darker shot", join({shot("coffee.png", 10, still), shot("chelsea.png", 10, [](int, View& v) { v.gain = 0.4f; })}), {10}},
    };
}

}  // namespace

TEST(ShotCuts, FindsHardCutsAndNothingElse) {
    for (const Scenario& s : scenarios()) {
        std::vector<FrameSignature> signatures;
        for (const View& v : s.frames) {
            const std::vector<uint8_t> rgba = cameraclip::render(v, frameWidth, frameHeight);
            signatures.push_back(frameSignature(rgba.data(), frameWidth, frameHeight));
        }
        const std::vector<bool> cuts = findCuts(signatures);
        std::vector<int32_t> found;
        for (size_t i = 0; i < cuts.size(); ++i)
            if (cuts[i])
                found.push_back(static_cast<int32_t>(i));
        std::string steps;
        // Starts at 1 because a distance needs a frame before it; the nth number printed is the
        // step into frame n.
        for (size_t i = 1; i < signatures.size(); ++i) {
            char text[16];
            std::snprintf(text, sizeof text, " %.2f", signatureDistance(signatures[i - 1], signatures[i]));
            steps += text;
        }
        EXPECT_EQ(found, s.cuts) << s.name << "; steps:" << steps;
    }
}
