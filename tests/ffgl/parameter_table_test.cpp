// The host's view of the parameters, read only through plugMain.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/plugin_library.h"

namespace {

// One row of the table. A row's position is the parameter's index, and options stays empty for
// parameters that offer no choices.
struct Expected {
    const char* name;
    uint32_t type;
    // For a row with options this is the index of the chosen one, not a fraction: 7 for "Censor
    // Type" means "Pixelate", although the reported range is still 0 to 1.
    float defaultValue;
    float min, max;
    std::vector<const char*> options;
    const char* group;
};

const std::vector<const char*> shapes = {
    "Rectangle", "Square", "Circle",  "Ellipse", "Triangle", "Diamond", "Pentagon",      "Hexagon",
    "Octagon",   "Star 4", "Star 5",  "Star 6",  "Star 8",   "Heart",   "Cross",         "Ring",
    "Arrow",     "Trapezoid", "Parallelogram", "Rounded Rect", "Astroid"};

// Built once, on the first call. Rows must stay in the plugin's index order, because the test
// looks up row i with parameter index i.
const std::vector<Expected>& expectedTable() {
    // Colour defaults are written as hue, saturation and brightness worked out from RGB. For "Body
    // Color", (0.20, 0.95, 0.85) has a maximum of 0.95 and a spread of 0.75, so the hue is (0.65 /
    // 0.75 + 2) / 6, about 0.478, and the saturation 0.75 / 0.95, about 0.789.
    static const std::vector<Expected> table = {
        {"Target", 11, 0, 0, 1, {"Faces", "Bodies", "Both"}, "Detect"},
        {"Detect Size", 11, 1, 0, 1, {"480", "720", "960", "1280"}, "Detect"},
        {"Sensitivity", 10, 0.5f, 0, 1, {}, "Detect"},
        {"Min Face Size", 10, 0.15f, 0, 1, {}, "Detect"},
        {"Max Targets", 13, 32, 1, 48, {}, "Detect"},
        {"Smoothing", 10, 0.35f, 0, 1, {}, "Detect"},
        {"Hold", 10, 0.3f, 0, 1, {}, "Detect"},
        {"Detect Rate", 10, 30, 2, 60, {}, "Detect"},
        {"Prediction", 10, 0.7f, 0, 1, {}, "Detect"},
        {"Pixel Snap", 0, 1, 0, 1, {}, "Detect"},
        {"Style", 11, 0, 0, 1, {"Box", "Corners", "Tracker", "Dashed"}, "Look"},
        {"Frame Shape", 11, 0, 0, 1, shapes, "Look"},
        {"Shape Fit", 11, 0, 0, 1, {"Keep Ratio", "Stretch"}, "Look"},
        {"Corner Round", 10, 0, 0, 1, {}, "Look"},
        {"Thickness", 10, 2, 0.5f, 12, {}, "Look"},
        {"Padding", 10, 0, -40, 120, {}, "Look"},
        {"Box Fill", 10, 0, 0, 1, {}, "Look"},
        {"Labels", 0, 1, 0, 1, {}, "Look"},
        {"Label Size", 10, 1, 0.4f, 4, {}, "Look"},
        {"Censor", 11, 0, 0, 1, {"Off", "Inside Boxes", "Outside Boxes"}, "Censor"},
        {"Censor Type", 11, 7, 0, 1,
         {"Gaussian", "Box", "Lens Bokeh", "Zoom", "Motion", "Spin", "Frosted Glass", "Pixelate", "Hex Pixelate",
          "Black Bar"},
         "Censor"},
        {"Censor Amount", 10, 0.35f, 0, 1, {}, "Censor"},
        {"Background", 11, 0, 0, 1, {"Full", "Cutout", "Dim", "Graphics Only"}, "Background"},
        {"Dim Amount", 10, 0.25f, 0, 1, {}, "Background"},
        {"Lines", 11, 2, 0, 1, {"Off", "Chain", "Web", "Hub", "All"}, "Lines"},
        {"Line Bundle", 13, 3, 1, 8, {}, "Lines"},
        {"Line Width", 10, 1.5f, 0.5f, 8, {}, "Lines"},
        {"Dashed Stream", 0, 1, 0, 1, {}, "Lines"},
        {"Stream Speed", 10, 1, -4, 4, {}, "Lines"},
        {"Dash Length", 10, 10, 2, 60, {}, "Lines"},
        {"Line Opacity", 10, 0.85f, 0, 1, {}, "Lines"},
        {"Link", 11, 0, 0, 1, {"Same Type", "Faces", "Bodies", "Any"}, "Lines"},
        {"Face Color", 200, 0.85f / 6.0f, 0, 1, {}, "Colors"},
        {"Face Color Sat", 201, 1, 0, 1, {}, "Colors"},
        {"Face Color Bri", 202, 1, 0, 1, {}, "Colors"},
        {"Face Color Alpha", 203, 1, 0, 1, {}, "Colors"},
        {"Body Color", 200, (0.65f / 0.75f + 2.0f) / 6.0f, 0, 1, {}, "Colors"},
        {"Body Color Sat", 201, 0.75f / 0.95f, 0, 1, {}, "Colors"},
        {"Body Color Bri", 202, 0.95f, 0, 1, {}, "Colors"},
        {"Body Color Alpha", 203, 1, 0, 1, {}, "Colors"},
        {"Line Color", 200, 0, 0, 1, {}, "Colors"},
        {"Line Color Sat", 201, 0, 0, 1, {}, "Colors"},
        {"Line Color Bri", 202, 1, 0, 1, {}, "Colors"},
        {"Line Color Alpha", 203, 1, 0, 1, {}, "Colors"},
    };
    return table;
}

// Returns the group name, or "<fail>" for any status but success; no group in the table has that
// name, so a failed call can't pass as a match.
std::string group(const PluginLibrary& plugin, uint32_t index, FFInstanceID instance = nullptr,
                  uint32_t code = FF_GET_PARAMETER_GROUP) {
    char buffer[64];
    // The plugin writes no terminator, so the buffer is zeroed first and only 63 of its 64 bytes
    // are offered; the last zero always ends the string.
    std::memset(buffer, 0, sizeof buffer);
    GetParameterGroupStruct request{index, {buffer, sizeof buffer - 1}};
    if (plugin.callPtr(code, &request, instance).UIntValue != FF_SUCCESS)
        return "<fail>";
    return buffer;
}

}  // namespace

TEST(ParameterTable, HostSeesTheFortyFourParametersExactly) {
    PluginLibrary plugin;
    ASSERT_TRUE(plugin.loaded());
    ASSERT_EQ(plugin.callUInt(FF_INITIALISE_V2), FF_SUCCESS);
    const auto& table = expectedTable();
    // Has to stop the test on a mismatch, since the loop below takes its indices from the table
    // and would otherwise ask for parameters that don't line up.
    ASSERT_EQ(plugin.callUInt(FF_GET_NUM_PARAMETERS), table.size());

    for (uint32_t i = 0; i < table.size(); ++i) {
        const Expected& e = table[i];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(static_cast<const char*>(plugin.call(FF_GET_PARAMETER_NAME, ffFromUInt(i)).PointerValue), e.name);
        EXPECT_EQ(plugin.callUInt(FF_GET_PARAMETER_TYPE, i), e.type);
        EXPECT_FLOAT_EQ(ffToFloat(plugin.call(FF_GET_PARAMETER_DEFAULT, ffFromUInt(i))), e.defaultValue);
        // Both bounds start at -99, a value no row expects, so a call that reports success without
        // filling in the range is still caught.
        GetRangeStruct range{i, -99.0f, -99.0f};
        EXPECT_EQ(plugin.callPtr(FF_GET_RANGE, &range).UIntValue, FF_SUCCESS);
        EXPECT_FLOAT_EQ(range.min, e.min);
        EXPECT_FLOAT_EQ(range.max, e.max);
        EXPECT_EQ(group(plugin, i), e.group);
        EXPECT_EQ(plugin.callUInt(FF_GET_NUM_PARAMETER_ELEMENTS, i), e.options.size());
        for (uint32_t k = 0; k < e.options.size(); ++k) {
            GetParameterElementNameStruct element{i, k};
            EXPECT_STREQ(static_cast<const char*>(plugin.callPtr(FF_GET_PARAMETER_ELEMENT_NAME, &element).PointerValue),
                         e.options[k]);
            // An option's value is its own index as a float, which ties it to the default: 1 for
            // "Detect Size" selects "720".
            EXPECT_FLOAT_EQ(ffToFloat(plugin.callPtr(FF_GET_PARAMETER_ELEMENT_VALUE, &element)), float(k));
        }
        // The first index past the last option. For a parameter without options this is element 0,
        // so those rows are checked for refusing elements too.
        GetParameterElementNameStruct beyond{i, static_cast<uint32_t>(e.options.size())};
        EXPECT_EQ(plugin.callPtr(FF_GET_PARAMETER_ELEMENT_NAME, &beyond).PointerValue, nullptr);
        // A missing name is reported by a null pointer, a missing value by the failure status, so
        // the two calls need different checks.
        EXPECT_EQ(plugin.callPtr(FF_GET_PARAMETER_ELEMENT_VALUE, &beyond).UIntValue, FF_FAIL);
        EXPECT_EQ(plugin.callUInt(FF_GET_PARAMETER_USAGE, i), 0u);
        EXPECT_EQ(plugin.callUInt(FF_GET_PARAMETER_VISIBILITY, i), 1u);
    }
    EXPECT_EQ(plugin.callUInt(FF_DEINITIALISE), FF_SUCCESS);
}

TEST(ParameterTable, UnknownIdsAreAnsweredWithoutAnInstance) {
    PluginLibrary plugin;
    ASSERT_TRUE(plugin.loaded());
    // Valid indices run from 0 to 43, so 44 is the first one outside the table.
    const uint32_t unknown = 44;
    EXPECT_EQ(plugin.call(FF_GET_PARAMETER_NAME, ffFromUInt(unknown)).PointerValue, nullptr);
    EXPECT_EQ(plugin.callUInt(FF_GET_PARAMETER_DEFAULT, unknown), FF_FAIL);
    EXPECT_EQ(plugin.callUInt(FF_GET_PARAMETER_TYPE, unknown), FF_FAIL);
    EXPECT_EQ(plugin.callUInt(FF_GET_NUM_PARAMETER_ELEMENTS, unknown), FF_FAIL);
    // The range query differs from the others: for an unknown index it still succeeds and reports
    // 0 to 1. Starting from -5 shows that both bounds were really written.
    GetRangeStruct range{unknown, -5.0f, -5.0f};
    EXPECT_EQ(plugin.callPtr(FF_GET_RANGE, &range).UIntValue, FF_SUCCESS);
    EXPECT_EQ(range.min, 0.0f);
    EXPECT_EQ(range.max, 1.0f);
    EXPECT_EQ(group(plugin, unknown), "<fail>");
    EXPECT_EQ(plugin.callUInt(FF_DEINITIALISE), FF_SUCCESS);
}

TEST(ParameterTable, GroupCopyHonoursMaxToWriteAndWritesNoTerminator) {
    PluginLibrary plugin;
    ASSERT_TRUE(plugin.loaded());
    char buffer[8];
    // The filler makes visible which bytes the plugin touched.
    std::memset(buffer, '#', sizeof buffer);
    // Index 19 is the first row of its group. With room for three bytes only "Cen" is copied, and
    // the fourth byte must still be the filler.
    GetParameterGroupStruct request{19, {buffer, 3}};  // "Censor"
    EXPECT_EQ(plugin.callPtr(FF_GET_PARAMETER_GROUP, &request).UIntValue, FF_SUCCESS);
    // The length is given explicitly because the buffer holds no terminator to stop at.
    EXPECT_EQ(std::string(buffer, 4), "Cen#");
    // Room for zero bytes is an error, not an empty copy that succeeds; a null request gets the
    // same answer.
    request.stringStruct.maxToWrite = 0;
    EXPECT_EQ(plugin.callPtr(FF_GET_PARAMETER_GROUP, &request).UIntValue, FF_FAIL);
    EXPECT_EQ(plugin.callPtr(FF_GET_PARAMETER_GROUP, nullptr).UIntValue, FF_FAIL);
    EXPECT_EQ(plugin.callUInt(FF_DEINITIALISE), FF_SUCCESS);
}
