// The constants the shaders share with the C++ side, as one block of GLSL #defines made from the
// option tables: MAX_BOXES, and per option <PARAMETER>_<ELEMENT> with the element's number, e.g.
// CENSOR_TYPE_HEX_PIXELATE or FRAME_SHAPE_STAR_4. Every program gets it ahead of the prelude.
#pragma once

#include <string>

#include "framework/option_table.h"

const std::string& glslConstants();

// The name an option's element has in the block: "Hex Pixelate" of "Censor Type" is
// CENSOR_TYPE_HEX_PIXELATE.
std::string glslOptionName(const char* parameter, const char* element);
template <class Option>
std::string glslOptionName(Option option) {
    return glslOptionName(OptionTable<Option>::parameter, optionName(option));
}
