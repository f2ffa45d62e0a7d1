// Whole frames of the effect with its real worker thread: capture, detection, tracking, drawing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "effect/sentinex.h"
#include "tests/support/frame_rig.h"
#include "tests/support/gl_test.h"
#include "tests/support/sentinex_access.h"

namespace {

constexpr int W = 320, H = 180;

struct Person {
    int x0, y0, x1, y1;  // top-down pixel rectangle of an opaque matte region
};

// A grey picture whose alpha is a matte of the given people (opaque inside, transparent outside).
std::vector<unsigned char> matteFrame(const std::vector<Person>& people) {
    // The vector starts as zeros, and the loops below set every pixel, so an empty list of people
    // gives a wholly transparent picture.
    std::vector<unsigned char> rgba(W * H * 4, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Buffer rows run bottom-up while a Person is given top-down: buffer row 0 is picture
            // row 179, and a person with y0 = 20 has its top edge in buffer row 159.
            const int topDown = H - 1 - y;
            bool inside = false;
            for (const Person& p : people)
                inside = inside || (x >= p.x0 && x < p.x1 && topDown >= p.y0 && topDown < p.y1);
            unsigned char* px = &rgba[(y * W + x) * 4];
            const unsigned char a = inside ? 255 : 0;
            px[0] = px[1] = px[2] = static_cast<unsigned char>(inside ? 120 : 0);  // premultiplied
            px[3] = a;
        }
    return rgba;
}

class PipelineTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(rig.initialise());
    }
    void setInput(const std::vector<unsigned char>& rgba) { rig.setInput(rgba); }
    FFResult frame() { return rig.frame(); }
    // Plays frames at about 60 per second until `done` holds or two seconds pass.
    template <typename Done>
    bool playUntil(Done done) {
        // Detection runs on the worker thread, so its targets show up some frames after the
        // capture and the wait has to keep playing frames. The condition is tested after each
        // frame, and a failed frame ends the wait at once. The 240 sleeps alone add up to 1.92 s.
        for (int i = 0; i < 240; ++i) {
            if (frame() != FF_SUCCESS)
                return false;
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
        return false;
    }
    // The pointers lead into the tracker's own list, which the next frame may change, so call this
    // again after every frame() instead of keeping them.
    std::vector<const Target*> ofKind(int kind) {
        std::vector<const Target*> found;
        for (const Target& t : SentinexTestAccess::tracker(fx).targets)
            if (t.kind == kind)
                found.push_back(&t);
        return found;
    }

    FrameRig rig{W, H};
    // These references bind to members of `rig`, so they have to stay declared after it.
    Sentinex& fx = rig.fx;
    const RenderTarget& output = rig.output;
};

}  // namespace

TEST_F(PipelineTest, MattePeopleBecomeBodiesWithHeadBoxesThatKeepTheirIds) {
    fx.SetFloatParameter(0, 2.0f);  // "Target" Both
    const std::vector<Person> people = {{40, 20, 100, 176}, {200, 60, 252, 176}};
    setInput(matteFrame(people));
    ASSERT_TRUE(playUntil([&] { return ofKind(Body).size() == 2 && ofKind(Face).size() == 2; }));

    auto bodies = ofKind(Body);
    // The order of the tracker's list is not relied on: sorting by left edge pairs bodies[i] with
    // people[i], which is written left to right.
    if (bodies[0]->box.x > bodies[1]->box.x)
        std::swap(bodies[0], bodies[1]);
    for (size_t i = 0; i < people.size(); ++i) {
        const Person& p = people[i];
        const Box& b = bodies[i]->box;
        SCOPED_TRACE(i);
        // Boxes are fractions of the frame with y running down, so scaling by W and H gives Person
        // pixels: a left edge at 40 is 40 / 320 = 0.125.
        EXPECT_NEAR(b.x * W, p.x0, 5.0);
        EXPECT_NEAR((b.x + b.w) * W, p.x1, 5.0);
        EXPECT_NEAR(b.y * H, p.y0, 5.0);
        EXPECT_NEAR((b.y + b.h) * H, p.y1, 5.0);
    }
    for (const Target* head : ofKind(Face)) {
        const float cx = (head->box.x + head->box.w / 2) * W;
        const float top = head->box.y * H;
        const bool overFirst = cx > people[0].x0 && cx < people[0].x1 && std::abs(top - people[0].y0) < 5;
        const bool overSecond = cx > people[1].x0 && cx < people[1].x1 && std::abs(top - people[1].y0) < 5;
        EXPECT_TRUE(overFirst || overSecond) << cx << "," << top;
        // The people are 60 and 52 pixels wide, so a body-sized box passed off as a head fails
        // here.
        EXPECT_LT(head->box.w * W, 40.0f);
    }

    std::vector<int> ids;
    for (const Target& t : SentinexTestAccess::tracker(fx).targets)
        ids.push_back(t.id);
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(frame(), FF_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    std::vector<int> later;
    for (const Target& t : SentinexTestAccess::tracker(fx).targets)
        later.push_back(t.id);
    // Comparing whole lists also catches a target that was added, lost or moved to another place.
    EXPECT_EQ(later, ids);
}

TEST_F(PipelineTest, TargetOptionKeepsOnlyTheChosenKind) {
    fx.SetFloatParameter(0, 1.0f);  // "Target" Bodies
    setInput(matteFrame({{40, 20, 100, 176}}));
    ASSERT_TRUE(playUntil([&] { return ofKind(Body).size() == 1; }));
    // The wait ends on the first frame with a body; these further frames give a face the time to
    // turn up if one were let through.
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_TRUE(ofKind(Face).empty());
}

TEST_F(PipelineTest, BodyBoxesAreDrawnInTheBodyColour) {
    fx.SetFloatParameter(0, 1.0f);   // "Target" Bodies
    fx.SetFloatParameter(17, 0.0f);  // no labels
    fx.SetFloatParameter(24, 0.0f);  // no lines
    fx.SetFloatParameter(5, 0.0f);   // "Smoothing" 0: boxes settle fast
    setInput(matteFrame({{40, 20, 100, 176}}));
    // A box that is still fading in would blend with the picture and miss the colour thresholds
    // below, so wait until it is nearly opaque.
    ASSERT_TRUE(playUntil([&] {
        const auto bodies = ofKind(Body);
        return bodies.size() == 1 && bodies[0]->opacity > 0.95f;
    }));
    // The outline runs along the left edge of the matte region: body colour (0.2, 0.95, 0.85).
    const int y = H - 1 - 100;
    // Ten columns, 36 to 45, straddle the edge at x = 40. Picture row 100 lies well between the
    // person's top at 20 and bottom at 176, away from the corners.
    const auto row = testgl::readPixels(output.framebuffer, 36, y, 10, 1);
    bool found = false;
    for (int x = 0; x < 10; ++x) {
        const unsigned char* p = &row[x * 4];
        // The body colour is about (51, 242, 217) in bytes, while the matte's grey of 120 fails
        // the green test. One matching pixel is enough, whatever the outline's exact place.
        found = found || (p[1] > 200 && p[0] < 90 && p[2] > 170);
    }
    EXPECT_TRUE(found);
}
