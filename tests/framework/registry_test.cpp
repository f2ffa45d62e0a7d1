/*
 * Checks how an effect declares parameters on mire::Base, how the stored floats read back as
 * options, switches and colours, and how the frame clock steps. The tests declare through a small
 * derived class, keep the id each add call returns, write raw floats with SetFloatParameter and
 * read them through the typed readers. Colour conversion and clock steps are also tested as plain
 * functions, without an effect. Nothing is drawn.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ffgl/ffgl_hsv.h"
#include "framework/mire_base.h"

namespace {

// A minimal effect on the registry, to declare parameters as an effect would.
class Registry : public mire::Base {
public:
    FFResult ProcessOpenGL(ProcessOpenGLStruct*) override { return FF_SUCCESS; }
    using Base::addBool;
    using Base::addColor;
    using Base::addFloat;
    using Base::addInt;
    using Base::addOption;
    using Base::setGroup;
    // Moves the clock on as a frame would; the two accessors below expose the time and step it
    // works on.
    void tick() { advanceClock(); }
    double clockTime() const { return time; }
    double clockStep() const { return deltaTime; }
};

}  // namespace

TEST(Registry, IdsAreDenseAndGroupsApplyWhileSet) {
    Registry r;
    r.setGroup("A");
    EXPECT_EQ(r.addFloat("f", 0.5f, 0, 1), 0u);
    EXPECT_EQ(r.addOption("o", {"x", "y", "z"}, 1), 1u);
    r.setGroup("");
    EXPECT_EQ(r.addBool("b", true), 2u);
    // A colour takes four ids, here 3 to 6 for hue, saturation, brightness and alpha, and returns
    // the first. The integer after it therefore gets 7, and the count is 8.
    EXPECT_EQ(r.addColor("c", 1, 1, 1, 1), 3u);
    EXPECT_EQ(r.addInt("i", 3, 1, 8), 7u);
    EXPECT_EQ(r.GetNumParams(), 8u);
    EXPECT_EQ(r.GetParamInfo(0)->group, "A");
    EXPECT_EQ(r.GetParamInfo(1)->group, "A");
    EXPECT_EQ(r.GetParamInfo(2)->group, "");
    EXPECT_EQ(r.GetParamInfo(4)->name, "c Sat");
    EXPECT_EQ(r.GetParamInfo(6)->name, "c Alpha");
}

TEST(Registry, RealDefaultsReachTheHostEvenOutsideZeroToOne) {
    Registry r;
    // 2.0 must come back as 2.0, neither clamped to 1 nor scaled to its place in the range, (2 -
    // 0.5) / 11.5 or about 0.13.
    const uint32_t thickness = r.addFloat("Thickness", 2.0f, 0.5f, 12.0f);
    const uint32_t inRange = r.addFloat("Inside", 0.3f, 0.0f, 1.0f);
    const uint32_t count = r.addInt("Count", 32.0f, 1.0f, 48.0f);
    EXPECT_FLOAT_EQ(r.GetParamInfo(thickness)->defaultValue, 2.0f);
    EXPECT_FLOAT_EQ(r.GetParamInfo(inRange)->defaultValue, 0.3f);
    EXPECT_FLOAT_EQ(r.GetParamInfo(count)->defaultValue, 32.0f);
    EXPECT_FLOAT_EQ(r.GetParamInfo(thickness)->min, 0.5f);
    EXPECT_FLOAT_EQ(r.GetParamInfo(thickness)->max, 12.0f);
}

TEST(Registry, ReadingRules) {
    Registry r;
    const uint32_t option = r.addOption("o", {"a", "b", "c"}, 0);
    const uint32_t flag = r.addBool("b", false);
    struct Case {
        float stored;
        int read;
    };
    // The stored float stays as the host set it; rounding happens when the option is read, with
    // halves going up here: 0.5 reads as 1 and 0.49 as 0.
    for (Case c : {Case{1.6f, 2}, Case{1.5f, 2}, Case{0.5f, 1}, Case{0.49f, 0}, Case{2.0f, 2}}) {
        r.SetFloatParameter(option, c.stored);
        EXPECT_FLOAT_EQ(r.GetFloatParameter(option), c.stored);
        EXPECT_EQ(r.optionValue(option), c.read) << c.stored;
    }
    // Negative halves round away from zero, and the function has no list to clamp to, so -2 comes
    // out as it is.
    EXPECT_EQ(mire::roundOption(-1.5f), -2);
    EXPECT_EQ(mire::roundOption(-0.4f), 0);
    // A switch is on strictly above 0.5, unlike an option, where 0.5 already rounds up.
    r.SetFloatParameter(flag, 0.5f);
    EXPECT_FALSE(r.boolValue(flag));
    r.SetFloatParameter(flag, 0.5001f);
    EXPECT_TRUE(r.boolValue(flag));
}

TEST(Registry, TextParametersAreRefused) {
    Registry r;
    r.addFloat("f", 0.5f, 0, 1);
    // Id 0 exists but holds a float, and id 5 was not declared; both are refused. Reading text
    // gives an empty string rather than null.
    EXPECT_EQ(r.SetTextParameter(0, "hello"), FF_FAIL);
    EXPECT_EQ(r.SetTextParameter(5, "hello"), FF_FAIL);
    EXPECT_STREQ(r.GetTextParameter(0), "");
}

TEST(Registry, ColourConversionBothWays) {
    struct Case {
        float r, g, b;
        float h, s, v;
    };
    // Hue is a fraction of the full circle. In the second case green is largest at 0.95 and red
    // smallest at 0.2, a spread of 0.75, so hue is (0.65 / 0.75 + 2) / 6, about 0.478. White and
    // black have no spread and must give hue and saturation 0, not the NaN of a division by zero.
    const Case cases[] = {
        {1, 0.85f, 0, 0.85f / 6, 1, 1},
        {0.2f, 0.95f, 0.85f, (0.65f / 0.75f + 2) / 6, 0.75f / 0.95f, 0.95f},
        {1, 1, 1, 0, 0, 1},
        {0, 0, 0, 0, 0, 0},
        {0, 0, 1, 4.0f / 6, 1, 1},
        {1, 0, 1, 5.0f / 6, 1, 1},  // red wins the tie with blue
    };
    for (const Case& c : cases) {
        const ffgl::Hsv hsv = ffgl::rgbToHsv(c.r, c.g, c.b);
        EXPECT_NEAR(hsv.h, c.h, 1e-6) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(hsv.s, c.s, 1e-6);
        EXPECT_NEAR(hsv.v, c.v, 1e-6);

        // The way back: the colour is declared as RGB, held as hue, saturation and brightness, and
        // read as RGB. The tolerance is wider because two conversions add their rounding; alpha is
        // not converted.
        Registry r;
        const uint32_t id = r.addColor("c", c.r, c.g, c.b, 0.7f);
        const mire::Color back = r.readColor(id);
        EXPECT_NEAR(back.r, c.r, 1e-5);
        EXPECT_NEAR(back.g, c.g, 1e-5);
        EXPECT_NEAR(back.b, c.b, 1e-5);
        EXPECT_FLOAT_EQ(back.a, 0.7f);
    }
}

TEST(Registry, ReadColorWrapsHueAndClampsTheRest) {
    Registry r;
    const uint32_t id = r.addColor("c", 1, 0, 0, 1);
    r.SetFloatParameter(id, 1.25f);      // hue 0.25
    r.SetFloatParameter(id + 1, 1.0f);   // saturation
    r.SetFloatParameter(id + 2, 1.4f);   // brightness reads as 1
    r.SetFloatParameter(id + 3, 1.3f);   // alpha stored as is
    const mire::Color c = r.readColor(id);
    // A second registry stores the hue already wrapped, with red's full saturation and brightness,
    // so both colours take the same path and can be compared closely.
    const mire::Color expected = [] {
        Registry q;
        const uint32_t i = q.addColor("q", 1, 0, 0, 1);
        q.SetFloatParameter(i, 0.25f);
        return q.readColor(i);
    }();
    EXPECT_FLOAT_EQ(c.r, expected.r);
    EXPECT_FLOAT_EQ(c.g, expected.g);
    EXPECT_FLOAT_EQ(c.b, expected.b);
    EXPECT_NEAR(c.r, 0.5f, 1e-6);  // hue 0.25 is yellow-green: (0.5, 1, 0)
    EXPECT_NEAR(c.g, 1.0f, 1e-6);
    EXPECT_NEAR(c.b, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(c.a, 1.3f);
}

TEST(FrameClock, Steps) {
    // A negative previous time means there was no frame before, which gives 1/60 s. A gap of 3 s
    // is capped at 0.1 and a clock running backwards gives 0. The second case is written as a
    // subtraction because 1.02 - 1.0 is not exactly 0.02 in doubles.
    EXPECT_DOUBLE_EQ(mire::frameStep(-1.0, 5.0), 1.0 / 60.0);
    EXPECT_DOUBLE_EQ(mire::frameStep(1.0, 1.02), 1.02 - 1.0);
    EXPECT_DOUBLE_EQ(mire::frameStep(1.0, 4.0), 0.1);
    EXPECT_DOUBLE_EQ(mire::frameStep(2.0, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(mire::frameStep(2.0, 2.0), 0.0);

    // This part runs on the real clock, so after the first step only bounds can be checked.
    Registry r;
    r.tick();
    EXPECT_DOUBLE_EQ(r.clockStep(), 1.0 / 60.0);
    const double first = r.clockTime();
    EXPECT_GE(first, 0.0);
    r.tick();
    EXPECT_GE(r.clockTime(), first);
    EXPECT_LE(r.clockStep(), 0.1);
}
