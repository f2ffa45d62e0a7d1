// The parameter table and the look readers that programs without an effect instance use: they
// must agree with what the effect registers, stores and draws from.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "effect/look_reading.h"
#include "effect/sentinex.h"
#include "track/parameters.h"

namespace {

// Checks the free functions that work on a plain set of parameter values, with no effect instance,
// against the effect and the default-constructed look records. The table tests use a live Sentinex
// as the reference for names, ranges, defaults and stored values. The reading tests start from the
// default values, change some by name and compare the resulting records. This helper compares
// field by field without stopping at a mismatch, so a field added to CompositeLook has to be added
// here as well or it goes unchecked.
void expectSameLook(const CompositeLook& a, const CompositeLook& b) {
    EXPECT_EQ(a.style, b.style);
    EXPECT_EQ(a.shape, b.shape);
    EXPECT_EQ(a.fit, b.fit);
    EXPECT_EQ(a.background, b.background);
    EXPECT_EQ(a.labels, b.labels);
    EXPECT_EQ(a.thickness, b.thickness);
    EXPECT_EQ(a.padding, b.padding);
    EXPECT_EQ(a.labelSize, b.labelSize);
    EXPECT_EQ(a.dimAmount, b.dimAmount);
    EXPECT_EQ(a.boxFill, b.boxFill);
    EXPECT_EQ(a.censor, b.censor);
    EXPECT_EQ(a.censorType, b.censorType);
    EXPECT_EQ(a.cornerRound, b.cornerRound);
}

}  // namespace

TEST(ParameterTable, IsWhatTheEffectRegistersAndHolds) {
    Sentinex effect;
    const std::vector<ParameterEntry>& table = parameterTable();
    const mire::ParameterValues defaults = defaultParameterValues();
    ASSERT_EQ(table.size(), effect.GetNumParams());
    // Both sizes must agree before the loop, which uses the table index as the effect's parameter
    // id and dereferences what GetParamInfo returns.
    ASSERT_EQ(table.size(), static_cast<size_t>(parameterCount));
    for (uint32_t id = 0; id < table.size(); ++id) {
        SCOPED_TRACE(table[id].name);
        const FFGLParameterInfo& info = *effect.GetParamInfo(id);
        EXPECT_EQ(table[id].name, info.name);
        EXPECT_EQ(table[id].type, info.type);
        EXPECT_EQ(table[id].defaultValue, info.defaultValue);
        EXPECT_EQ(table[id].min, info.min);
        EXPECT_EQ(table[id].max, info.max);
        EXPECT_EQ(table[id].group, info.group);
        // Fatal on a mismatch, because the loop indexes both lists by the same counter.
        ASSERT_EQ(table[id].elements.size(), info.elements.size());
        for (size_t e = 0; e < info.elements.size(); ++e)
            EXPECT_EQ(table[id].elements[e], info.elements[e].name);
        EXPECT_EQ(defaults.values[id], effect.GetFloatParameter(id));
        // Looking up each name must lead back to its own id, so two parameters may not share a
        // name.
        EXPECT_EQ(findParameter(info.name), static_cast<int>(id));
    }
    EXPECT_EQ(findParameter("Face Color Sat"), static_cast<int>(pFaceColorSat));
    // "Face" is only the beginning of a parameter's name; a lookup that accepted prefixes would
    // not return -1.
    EXPECT_EQ(findParameter("Face"), -1);
}

TEST(ParameterTable, SettingByTheTableStoresWhatTheEffectStores) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A mix of awkward inputs: far too large, negative, fractional for an option, halfway for a
    // switch and not a number. The expected results are not spelled out; the test only requires
    // both routes to store the same.
    const struct {
        uint32_t id;
        float x;
    } cases[] = {{pThickness, 100.0f},  {pThickness, 0.0f},   {pPadding, -41.0f}, {pCensorType, 7.6f},
                 {pCensorType, 30.0f},  {pFrameShape, -2.0f}, {pLineBundle, 9.0f}, {pLabels, 0.5f},
                 {pFaceColor, 1.25f},   {pBodyColorBri, 1.4f}, {pSensitivity, nan}, {pStreamSpeed, -4.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(parameterTable()[c.id].name + " = " + std::to_string(c.x));
        // Effect and values are created anew for each case, so no earlier setting can influence
        // the comparison.
        Sentinex effect;
        mire::ParameterValues values = defaultParameterValues();
        EXPECT_EQ(effect.SetFloatParameter(c.id, c.x), FF_SUCCESS);
        EXPECT_TRUE(setParameterValue(values, c.id, c.x));
        // NaN is unequal to itself, so the NaN case passes only if both sides replace it with the
        // same ordinary number.
        EXPECT_EQ(values.values[c.id], effect.GetFloatParameter(c.id));
    }
    mire::ParameterValues values = defaultParameterValues();
    // Ids run from 0 to parameterCount - 1, so this is the first one that must be refused.
    EXPECT_FALSE(setParameterValue(values, parameterCount, 1.0f));
}

TEST(LookReading, DefaultValuesReadAsTheRecordsDefaults) {
    const mire::ParameterValues defaults = defaultParameterValues();
    expectSameLook(readLook(defaults), CompositeLook{});
    // Here and for frameRecord below, the second variable is default-constructed and holds the
    // record's own defaults.
    const LineLook line = readLineLook(defaults), record;
    EXPECT_EQ(line.opacity, record.opacity);
    EXPECT_EQ(line.dashed, record.dashed);
    EXPECT_EQ(line.speed, record.speed);
    EXPECT_EQ(line.dashLength, record.dashLength);
    const FrameColors colors = readColors(defaults);
    const mire::Color declared[] = {parameterDefault::FaceColor, parameterDefault::BodyColor,
                                    parameterDefault::LineColor};
    const mire::Color read[] = {colors.face, colors.body, colors.line};
    for (int i = 0; i < 3; ++i) {
        // Red, green and blue are computed from separate colour parameters, such as saturation and
        // brightness, so rounding is allowed for. Alpha is a parameter of its own and must match
        // exactly.
        EXPECT_NEAR(read[i].r, declared[i].r, 1e-6f);
        EXPECT_NEAR(read[i].g, declared[i].g, 1e-6f);
        EXPECT_NEAR(read[i].b, declared[i].b, 1e-6f);
        EXPECT_EQ(read[i].a, declared[i].a);
    }
    EXPECT_NEAR(line.color.r, record.color.r, 1e-6f);
    EXPECT_NEAR(line.color.g, record.color.g, 1e-6f);
    EXPECT_NEAR(line.color.b, record.color.b, 1e-6f);

    const FrameLook frame = readFrameLook(defaults), frameRecord;
    expectSameLook(frame.composite, frameRecord.composite);
    EXPECT_EQ(frame.lines, frameRecord.lines);
    EXPECT_EQ(frame.link, frameRecord.link);
    EXPECT_EQ(frame.lineBundle, frameRecord.lineBundle);
    EXPECT_EQ(frame.lineWidth, frameRecord.lineWidth);
    EXPECT_EQ(frame.pixelSnap, frameRecord.pixelSnap);
    EXPECT_EQ(frame.censorAmount, frameRecord.censorAmount);
    // The colours were compared in full above; one channel shows that the frame reader carries
    // them along.
    EXPECT_NEAR(frame.colors.body.g, frameRecord.colors.body.g, 1e-6f);
}

// Each field comes from the parameter of its own name: set one, and only that field moves.
TEST(LookReading, EachFieldReadsTheParameterOfItsName) {
    // Each value must differ from the default, or the case would pass even if the parameter were
    // never read. Value and function describe the same change: 13 is the number of
    // FrameShape::Heart.
    const struct {
        const char* name;
        float value;
        void (*apply)(CompositeLook&);
    } cases[] = {
        {"Style", 2, [](CompositeLook& l) { l.style = BoxStyle::Tracker; }},
        {"Frame Shape", 13, [](CompositeLook& l) { l.shape = FrameShape::Heart; }},
        {"Shape Fit", 1, [](CompositeLook& l) { l.fit = ShapeFit::Stretch; }},
        {"Background", 3, [](CompositeLook& l) { l.background = Background::GraphicsOnly; }},
        {"Labels", 0, [](CompositeLook& l) { l.labels = false; }},
        {"Thickness", 5, [](CompositeLook& l) { l.thickness = 5; }},
        {"Padding", 12, [](CompositeLook& l) { l.padding = 12; }},
        {"Label Size", 2, [](CompositeLook& l) { l.labelSize = 2; }},
        {"Dim Amount", 0.75f, [](CompositeLook& l) { l.dimAmount = 0.75f; }},
        {"Box Fill", 0.5f, [](CompositeLook& l) { l.boxFill = 0.5f; }},
        {"Censor", 2, [](CompositeLook& l) { l.censor = CensorMode::OutsideBoxes; }},
        {"Censor Type", 4, [](CompositeLook& l) { l.censorType = CensorType::Motion; }},
        {"Corner Round", 0.25f, [](CompositeLook& l) { l.cornerRound = 0.25f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mire::ParameterValues values = defaultParameterValues();
        // findParameter returns -1 for an unknown name, which the cast below would turn into a
        // huge id.
        ASSERT_GE(findParameter(c.name), 0);
        setParameterValue(values, static_cast<uint32_t>(findParameter(c.name)), c.value);
        // Starts from the defaults and changes one field, so a parameter that leaked into a second
        // field would also fail.
        CompositeLook expected;
        c.apply(expected);
        expectSameLook(readLook(values), expected);
    }

    mire::ParameterValues values = defaultParameterValues();
    // Names and values are paired by position, so both arrays must be edited together. Unlike the
    // cases above, these parameters are all set before anything is read.
    const char* lineNames[] = {"Line Opacity", "Dashed Stream", "Stream Speed", "Dash Length", "Line Color Alpha"};
    const float lineValues[] = {0.5f, 0.0f, -2.0f, 30.0f, 0.25f};
    for (int i = 0; i < 5; ++i)
        setParameterValue(values, static_cast<uint32_t>(findParameter(lineNames[i])), lineValues[i]);
    const char* frameNames[] = {"Lines", "Link", "Line Bundle", "Line Width", "Pixel Snap", "Censor Amount"};
    const float frameValues[] = {4.0f, 3.0f, 6.0f, 3.5f, 0.0f, 0.8f};
    for (int i = 0; i < 6; ++i)
        setParameterValue(values, static_cast<uint32_t>(findParameter(frameNames[i])), frameValues[i]);
    const LineLook line = readLineLook(values);
    EXPECT_EQ(line.opacity, 0.5f);
    EXPECT_FALSE(line.dashed);
    EXPECT_EQ(line.speed, -2.0f);
    EXPECT_EQ(line.dashLength, 30.0f);
    EXPECT_EQ(line.color.a, 0.25f);
    const FrameLook frame = readFrameLook(values);
    // Option values are read as numbers of the enumeration: 4 is All for the line layout and 3 is
    // Any for the link filter.
    EXPECT_EQ(frame.lines, LineLayout::All);
    EXPECT_EQ(frame.link, LinkFilter::Any);
    EXPECT_EQ(frame.lineBundle, 6);
    EXPECT_EQ(frame.lineWidth, 3.5f);
    EXPECT_FALSE(frame.pixelSnap);
    // Exact equality holds although 0.8 has no exact float form, because the value passes through
    // without arithmetic.
    EXPECT_EQ(frame.censorAmount, 0.8f);
    // The frame look contains the line look, so the dash length set above has to appear here as
    // well.
    EXPECT_EQ(frame.line.dashLength, 30.0f);
}
