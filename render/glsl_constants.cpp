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

template <class Option>
void defineOption(std::string& out) {
    const std::string prefix = macroName(OptionTable<Option>::parameter) + "_";
    for (int i = 0; i < optionCount<Option>(); ++i)
        define(out, prefix + macroName(OptionTable<Option>::names[i]), i);
}

std::string makeConstants() {
    std::string out;
    define(out, "MAX_BOXES", maxShownBoxes);
    define(out, "TILE_BATCH", tileBatchRects);
    define(out, "TILE_BATCH_VERTICES", 3 * tileBatchRects);
    defineOption<BoxStyle>(out);
    defineOption<FrameShape>(out);
    defineOption<ShapeFit>(out);
    defineOption<CensorMode>(out);
    defineOption<CensorType>(out);
    defineOption<Background>(out);
    return out;
}

}  // namespace

const std::string& glslConstants() {
    static const std::string constants = makeConstants();
    return constants;
}
