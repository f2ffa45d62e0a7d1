// How parameter values become the look: the one reading that the effect and any other program
// drawing with its passes share. Free functions over values by id (track/parameters.h), so they
// need neither an effect instance nor GL: start from defaultParameterValues(), set what differs.
#pragma once

#include "framework/parameter_values.h"
#include "render/frame_drawing.h"
#include "render/line_pass.h"
#include "track/box_layout.h"
#include "render/composite_uniforms.h"

// Face, body and line colour, alpha clamped to 0..1.
FrameColors readColors(const mire::ParameterValues& values);
CompositeLook readLook(const mire::ParameterValues& values);
LineLook readLineLook(const mire::ParameterValues& values);
// Everything a frame's drawing (drawFrame) reads.
FrameLook readFrameLook(const mire::ParameterValues& values);
