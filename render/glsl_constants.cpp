/*
 * Builds the block of #define lines that gives the shaders the same limits, sizes and option
 * numbers as the C++ code. The text is made on the first glslConstants call and the same string is
 * returned afterwards.
 */
#include "render/glsl_constants.h"

#include <cctype>

#include "render/composite_tiles.h"
#include "track/options.h"

namespace {

// "Hex Pixelate" -> HEX_PIXELATE.
std::string macroName(const char* text) {
    std::string name;
    for (const char* c = text; *c; ++c)
        name += *c == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    return name;
}

void define(std::string& out, const std::string& name, int value) {
    out += "#define " + name + " " + std::to_string(value) + "\n";
}

// Always with a decimal point, so GLSL reads a float.
void define(std::string& out, const std::string& name, float value) {
    // std::to_string prints six decimals, so 137.0f becomes 137.000000.
    out += "#define " + name + " " + std::to_string(value) + "\n";
}

template <class Option>
void defineOption(std::string& out) {
    // Relies on the options being numbered from 0 without gaps; each number matches the int that
    // compositeUniforms casts from the same enum.
    for (int i = 0; i < optionCount<Option>(); ++i)
        define(out, glslOptionName(static_cast<Option>(i)), i);
}

std::string makeConstants() {
    std::string out;
    define(out, "MAX_BOXES", maxShownBoxes);
    define(out, "TILE_BATCH", tileBatchRects);
    // Three vertices per rectangle: 16 rectangles give 48.
    define(out, "TILE_BATCH_VERTICES", 3 * tileBatchRects);
    define(out, "LABEL_PLATE_CELLS_WIDE", labelPlateCellsWide);
    define(out, "LABEL_PLATE_CELLS_HIGH", labelPlateCellsHigh);
    define(out, "REACH_MARGIN", reachMargin);
    defineOption<BoxStyle>(out);
    defineOption<FrameShape>(out);
    defineOption<ShapeFit>(out);
    defineOption<CensorMode>(out);
    defineOption<CensorType>(out);
    defineOption<Background>(out);
    return out;
}

}  // namespace

std::string glslOptionName(const char* parameter, const char* element) {
    return macroName(parameter) + "_" + macroName(element);
}

const std::string& glslConstants() {
    // Initialised once even if several threads make the first call together, and callers may keep
    // the reference.
    static const std::string constants = makeConstants();
    return constants;
}
