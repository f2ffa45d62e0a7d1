// The constants the shaders share with the C++ side, as one block of GLSL #defines made from the
// option tables: MAX_BOXES, and per option <PARAMETER>_<ELEMENT> with the element's number, e.g.
// CENSOR_TYPE_HEX_PIXELATE or FRAME_SHAPE_STAR_4. Every program gets it ahead of the prelude.
#pragma once

#include <string>

const std::string& glslConstants();
