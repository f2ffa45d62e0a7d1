/*
 * Renders still photos through a simulated camera, reduces each frame to a MotionThumbnail and
 * checks the move pictureMotion reads from two thumbnails. One test knows the camera's shift and
 * wants it back in frame pixels within a tolerance; the other pairs frames with no answerable move
 * and wants `known` false.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anonymise/picture_motion.h"
#include "tests/anonymise/camera_clip.h"

namespace {

using cameraclip::View;

constexpr int32_t frameWidth = 640, frameHeight = 360;

MotionThumbnail thumbnailOf(const View& v) {
    const std::vector<uint8_t> rgba = cameraclip::render(v, frameWidth, frameHeight);
    return motionThumbnail(rgba.data(), frameWidth, frameHeight);
}

View viewOf(const char* photo, float cx, float cy, float zoom) {
    const imageio::Image& image = cameraclip::photo(photo);
    return View{&image, cx, cy, zoom};
}

}  // namespace

// Two frames of one camera: the picture moves the other way from the camera, by its move in photo
// pixels times the zoom; blurred along the move as a shutter blurs it, and through exposure swings.
TEST(PictureMotion, MeasuresTheMoveBetweenTwoFrames) {
    struct Case {
        std::string name;
        View before, after;
        float tolerance;  // frame pixels
    };
    // dx and dy are camera moves in frame pixels, so they are divided by the zoom to shift the
    // photo centre: 3 at zoom 1.4 moves cx by about 2.14, and the test then expects the picture to
    // move by -3. The blur replaces the view's own and is not added to it.
    auto moved = [](View v, float dx, float dy, float blur) {
        v.cx += dx / v.zoom;
        v.cy += dy / v.zoom;
        v.blur = blur;
        return v;
    };
    const View astronaut = viewOf("astronaut.png", 256, 256, 1.4f), coffee = viewOf("coffee.png", 300, 200, 1.0f);
    // Only the second frame is darkened, so the move (-12, 5) has to be read across a halved
    // brightness.
    View darker = moved(coffee, 12, -5, 0);
    darker.gain = 0.5f;
    View blurred = astronaut;
    blurred.blur = 40.0f;
    const std::vector<Case> cases = {
        {"still", astronaut, astronaut, 0.5f},
        {"slow pan", astronaut, moved(astronaut, 3, 2, 0), 1.0f},
        {"pan up and left", coffee, moved(coffee, -17, -9, 0), 1.0f},
        {"fast pan, blurred", blurred, moved(blurred, 40, 0, 40), 2.0f},
        {"whip pan, blurred over 80 px", moved(astronaut, 0, 0, 80), moved(astronaut, 150, 4, 80), 10.0f},
        {"exposure halved", coffee, darker, 1.0f},
    };
    for (const Case& c : cases) {
        const PictureMotion m = pictureMotion(thumbnailOf(c.before), thumbnailOf(c.after));
        ASSERT_TRUE(m.known) << c.name;
        // The zoom of `before` serves both frames because `moved` leaves the zoom unchanged.
        const float dx = -(c.after.cx - c.before.cx) * c.before.zoom, dy = -(c.after.cy - c.before.cy) * c.before.zoom;
        EXPECT_NEAR(m.dx, dx, c.tolerance) << c.name;
        EXPECT_NEAR(m.dy, dy, c.tolerance) << c.name;
    }
}

TEST(PictureMotion, KnowsNoMoveAcrossACutOrOnAFlatFrame) {
    const MotionThumbnail astronaut = thumbnailOf(viewOf("astronaut.png", 256, 256, 1.4f));
    EXPECT_FALSE(pictureMotion(astronaut, thumbnailOf(viewOf("coffee.png", 300, 200, 1.0f))).known);
    EXPECT_FALSE(pictureMotion(astronaut, thumbnailOf(viewOf("chelsea.png", 200, 150, 1.2f))).known);
    const std::vector<uint8_t> grey(static_cast<size_t>(frameWidth) * frameHeight * 4, 128);
    const MotionThumbnail flat = motionThumbnail(grey.data(), frameWidth, frameHeight);
    // Identical frames, yet no known move: a uniform picture looks the same under every shift.
    EXPECT_FALSE(pictureMotion(flat, flat).known);
    // Frames of different sizes, or no frame.
    const std::vector<uint8_t> small(static_cast<size_t>(320) * 180 * 4, 90);
    EXPECT_FALSE(pictureMotion(astronaut, motionThumbnail(small.data(), 320, 180)).known);
    EXPECT_FALSE(pictureMotion(MotionThumbnail{}, astronaut).known);
}
