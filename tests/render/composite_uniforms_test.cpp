// The values the composite program receives, read back from the linked program.
#include <gtest/gtest.h>

#include <array>

#include "tests/render/composite_fixture.h"

namespace {

// The values fit height / 1080 with a floor of 1: 2160 gives 2, while 720 would give 0.67 and is
// lifted to 1.
TEST(FrameScale, NeverBelowOneAndLinearInTheOutputHeight) {
    EXPECT_FLOAT_EQ(resolutionScale(1080), 1.0f);
    EXPECT_FLOAT_EQ(resolutionScale(2160), 2.0f);
    EXPECT_FLOAT_EQ(resolutionScale(720), 1.0f);
    EXPECT_FLOAT_EQ(resolutionScale(1), 1.0f);
}

// The values fit 1 + amount^1.5 * 0.06 * the longer side: amount 0.35 at 1920 gives 1 + 0.207 *
// 115.2 = 24.85. Swapping the sides changes nothing.
TEST(CensorRadius, GrowsWithTheAmountAndTheLongerSide) {
    EXPECT_FLOAT_EQ(censorRadius(0.0f, 1920, 1080), 1.0f);
    EXPECT_NEAR(censorRadius(1.0f, 1920, 1080), 116.2f, 1e-3f);
    EXPECT_NEAR(censorRadius(1.0f, 1080, 1920), 116.2f, 1e-3f);
    EXPECT_NEAR(censorRadius(0.35f, 1920, 1080), 24.85f, 0.01f);
}

TEST(LabelCell, WholePixelsOfAtLeastOne) {
    struct Case {
        float labelSize, s, cell;
    };
    // The size is scaled before it is rounded: label size 4 gives 6 at s = 1 but 13, not 12, at s
    // = 2.
    for (Case c : {Case{1, 1, 2}, Case{1, 2, 3}, Case{0.4f, 1, 1}, Case{4, 1, 6}, Case{4, 2, 13}, Case{0.1f, 1, 1}})
        EXPECT_FLOAT_EQ(labelCellSize(c.labelSize, c.s), c.cell) << c.labelSize << " at s " << c.s;
}

class CompositeUniforms : public CompositeTest {
protected:
    void set(const std::vector<TestBox>& boxes, const FrameValues& frame, float time = 0.0f, GLuint blur = 0) {
        // glUniform calls write to the program in use, so it must be made current first. Its
        // values persist from one call of set to the next, which the test of the kept array
        // entries relies on.
        glUseProgram(program().shader.GetGLID());
        const BoxLayout layout = layoutOf(boxes);
        setCompositeUniforms(program().uniforms, uniformsFor(layout, frame, time, blur));
    }
    float f(const char* name) {
        float v = 0;
        // The query names its program, so none need be current. An unknown name has location -1;
        // the call then raises a GL error and the 0 from above is returned.
        glGetUniformfv(program().shader.GetGLID(), glGetUniformLocation(program().shader.GetGLID(), name), &v);
        return v;
    }
    int i(const char* name) {
        GLint v = 0;
        glGetUniformiv(program().shader.GetGLID(), glGetUniformLocation(program().shader.GetGLID(), name), &v);
        return v;
    }
    std::array<float, 4> v4(const char* name) {
        std::array<float, 4> v{};
        glGetUniformfv(program().shader.GetGLID(), glGetUniformLocation(program().shader.GetGLID(), name), v.data());
        return v;
    }
    void TearDown() override {
        glUseProgram(0);
        CompositeTest::TearDown();
    }
};

TEST_F(CompositeUniforms, EveryUniformCarriesItsValue) {
    // Filled by position, so the order must follow the fields of the look.
    look = {BoxStyle::Dashed, FrameShape::Trapezoid, ShapeFit::Stretch, Background::Dim, true, 3.0f, -10.0f, 1.0f,
            0.4f, 0.6f, CensorMode::InsideBoxes, CensorType::HexPixelate, 0.7f};
    colors.face = {0.1f, 0.2f, 0.3f, 0.4f};
    colors.body = {0.5f, 0.6f, 0.7f, 0.8f};
    FrameValues frame = frameFor(3840, 2160);
    frame.input.maxU = 0.75f;
    frame.input.maxV = 0.5f;
    frame.censorRadius = 30.0f;
    set({{10, 20, 30, 40, 5, 1, 0.5f}}, frame, 12.5f, 9);
    EXPECT_EQ(i("uTex"), 0);
    EXPECT_EQ(i("uBlur"), 1);
    EXPECT_EQ(v4("uMaxUV")[0], 0.75f);
    EXPECT_EQ(v4("uMaxUV")[1], 0.5f);
    EXPECT_EQ(v4("uRes")[0], 3840.0f);
    EXPECT_EQ(v4("uRes")[1], 2160.0f);
    EXPECT_EQ(v4("uBoxes[0]"), (std::array<float, 4>{10, 20, 30, 40}));
    EXPECT_EQ(v4("uInfo[0]"), (std::array<float, 4>{5, 1, 0.5f, 0}));
    EXPECT_EQ(i("uNB"), 1);
    EXPECT_EQ(i("uStyle"), 3);
    EXPECT_EQ(i("uShape"), 17);
    EXPECT_EQ(i("uFit"), 1);
    EXPECT_EQ(i("uBg"), 2);
    EXPECT_EQ(i("uLabel"), 1);
    // Pixel sizes scale with s = 2.
    EXPECT_FLOAT_EQ(f("uThick"), 6.0f);
    EXPECT_FLOAT_EQ(f("uPad"), -20.0f);
    // Not twice the value at s = 1: the cell is rounded to whole pixels after scaling, which gives
    // 2 at s = 1 and 3 here.
    EXPECT_FLOAT_EQ(f("uLS"), 3.0f);
    EXPECT_FLOAT_EQ(f("uDim"), 0.4f);
    EXPECT_FLOAT_EQ(f("uFill"), 0.6f);
    EXPECT_EQ(v4("uFaceCol"), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(v4("uBodyCol"), (std::array<float, 4>{0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_FLOAT_EQ(f("uTime"), 12.5f);
    EXPECT_EQ(i("uCensor"), 1);
    EXPECT_EQ(i("uCType"), 8);
    EXPECT_FLOAT_EQ(f("uPixel"), 30.0f);
    // Blur handle 9 names no texture made here; the flag only needs it to be nonzero.
    EXPECT_EQ(i("uHasBlur"), 1);
    EXPECT_FLOAT_EQ(f("uRound"), 0.7f);
}

TEST_F(CompositeUniforms, WithoutBoxesNothingIsCensoredAndTheArraysKeepTheirContent) {
    look.censor = CensorMode::OutsideBoxes;
    set({{1, 2, 3, 4, 9, 0, 1}, {5, 6, 7, 8, 10, 1, 1}}, frameFor(320, 180));
    EXPECT_EQ(i("uCensor"), 2);
    set({{11, 12, 13, 14, 20, 1, 0.25f}}, frameFor(320, 180));
    // Only as many entries as there are boxes are uploaded, so entry 1 keeps the earlier call's
    // second box. A shader reading past uNB would meet such old values.
    EXPECT_EQ(v4("uBoxes[0]"), (std::array<float, 4>{11, 12, 13, 14}));
    EXPECT_EQ(v4("uBoxes[1]"), (std::array<float, 4>{5, 6, 7, 8}));
    set({}, frameFor(320, 180));
    EXPECT_EQ(i("uNB"), 0);
    // look.censor is still OutsideBoxes; the 0 comes from the empty layout.
    EXPECT_EQ(i("uCensor"), 0);
    EXPECT_EQ(v4("uBoxes[0]"), (std::array<float, 4>{11, 12, 13, 14}));
    EXPECT_EQ(v4("uInfo[0]"), (std::array<float, 4>{20, 1, 0.25f, 0}));
}

TEST_F(CompositeUniforms, PixelCellIsAtLeastTwoAndBlurFlagFollowsTheTexture) {
    FrameValues frame = frameFor(1920, 1080);
    frame.censorRadius = censorRadius(0.0f, frame.width, frame.height);
    set({}, frame, 0.0f, 0);
    // Amount 0 gives a radius of 1, which is raised to 2 for the shader.
    EXPECT_FLOAT_EQ(f("uPixel"), 2.0f);
    EXPECT_EQ(i("uHasBlur"), 0);
    frame.censorRadius = censorRadius(1.0f, frame.width, frame.height);
    set({}, frame, 0.0f, 3);
    EXPECT_NEAR(f("uPixel"), 116.2f, 1e-3f);
    EXPECT_EQ(i("uHasBlur"), 1);
    EXPECT_FLOAT_EQ(f("uLS"), 2.0f);  // "Label Size" 1 at s = 1
}

// The record and the shader name the same uniforms: each field's location is found, none is left
// over, and the box arrays are as long as the C++ limit.
TEST_F(CompositeUniforms, TheRecordMirrorsTheShader) {
    const GLuint id = program().shader.GetGLID();
    const CompositeUniformLocations& at = program().uniforms;
    // Reading the record as an array works only while every field is a single GLint; a field of
    // another type would upset both the count and the loop.
    const GLint* location = reinterpret_cast<const GLint*>(&at);
    const size_t fields = sizeof at / sizeof(GLint);
    for (size_t i = 0; i < fields; ++i)
        EXPECT_NE(location[i], -1) << "field " << i;
    GLint active = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &active);
    // GL counts an array as one active uniform, just as the record keeps one location for it. A
    // uniform the linker drops as unused is not counted and has location -1, so it already fails
    // the loop above.
    EXPECT_EQ(static_cast<size_t>(active), fields);
    for (const char* array : {"uBoxes", "uInfo"}) {
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(id, 1, &array, &index);
        GLint size = 0;
        glGetActiveUniformsiv(id, 1, &index, GL_UNIFORM_SIZE, &size);
        // GL ignores elements uploaded past the end of a uniform array, so a limit raised only in
        // C++ would lose boxes without an error.
        EXPECT_EQ(size, maxShownBoxes) << array;
    }
}

}  // namespace
