// The effect's option parameters as types. Each enum's values are the option's element numbers and
// end in Count; the table beside it holds the parameter's name and its elements' names in value
// order. The parameter list, the readers and the shaders' #define block are all built from these
// tables, so a new element is one enum value plus one name (and the code that draws it).
#pragma once

#include <cstdint>

#include "framework/option_table.h"

// Most targets shown at once: the "Max Targets" maximum, the tracker's cap and the length of the
// composite shader's box arrays.
inline constexpr int maxShownBoxes = 48;

// "Target": which kinds of detection the tracker takes.
enum class TargetKinds : int32_t { Faces, Bodies, Both, Count };
template <>
struct OptionTable<TargetKinds> {
    static constexpr const char* parameter = "Target";
    static constexpr const char* names[] = {"Faces", "Bodies", "Both"};
};

// "Detect Size": width of the frame copy handed to detection.
enum class DetectSize : int32_t { Width480, Width720, Width960, Width1280, Count };
template <>
struct OptionTable<DetectSize> {
    static constexpr const char* parameter = "Detect Size";
    static constexpr const char* names[] = {"480", "720", "960", "1280"};
};
inline constexpr int detectWidths[] = {480, 720, 960, 1280};
static_assert(sizeof detectWidths / sizeof detectWidths[0] == static_cast<size_t>(DetectSize::Count));
inline int detectWidth(DetectSize size) { return detectWidths[static_cast<int>(size)]; }

// "Style": how a box's outline is drawn.
enum class BoxStyle : int32_t { Box, Corners, Tracker, Dashed, Count };
template <>
struct OptionTable<BoxStyle> {
    static constexpr const char* parameter = "Style";
    static constexpr const char* names[] = {"Box", "Corners", "Tracker", "Dashed"};
};

// "Frame Shape": the shape catalogue of the GLSL prelude's sdShape.
enum class FrameShape : int32_t {
    Rectangle,
    Square,
    Circle,
    Ellipse,
    Triangle,
    Diamond,
    Pentagon,
    Hexagon,
    Octagon,
    Star4,
    Star5,
    Star6,
    Star8,
    Heart,
    Cross,
    Ring,
    Arrow,
    Trapezoid,
    Parallelogram,
    RoundedRect,
    Astroid,
    Count
};
template <>
struct OptionTable<FrameShape> {
    static constexpr const char* parameter = "Frame Shape";
    static constexpr const char* names[] = {
        "Rectangle", "Square",  "Circle", "Ellipse", "Triangle",  "Diamond",       "Pentagon",
        "Hexagon",   "Octagon", "Star 4", "Star 5",  "Star 6",    "Star 8",        "Heart",
        "Cross",     "Ring",    "Arrow",  "Trapezoid", "Parallelogram", "Rounded Rect", "Astroid"};
};

// "Shape Fit": whether non-box shapes keep their proportions or stretch to the box.
enum class ShapeFit : int32_t { KeepRatio, Stretch, Count };
template <>
struct OptionTable<ShapeFit> {
    static constexpr const char* parameter = "Shape Fit";
    static constexpr const char* names[] = {"Keep Ratio", "Stretch"};
};

// "Censor": where the picture is censored.
enum class CensorMode : int32_t { Off, InsideBoxes, OutsideBoxes, Count };
template <>
struct OptionTable<CensorMode> {
    static constexpr const char* parameter = "Censor";
    static constexpr const char* names[] = {"Off", "Inside Boxes", "Outside Boxes"};
};

// "Censor Type": the blur kinds run the blur chain (needsBlurChain); the others are drawn by the
// composite shader alone.
enum class CensorType : int32_t {
    Gaussian,
    Box,
    LensBokeh,
    Zoom,
    Motion,
    Spin,
    FrostedGlass,
    Pixelate,
    HexPixelate,
    BlackBar,
    Count
};
template <>
struct OptionTable<CensorType> {
    static constexpr const char* parameter = "Censor Type";
    static constexpr const char* names[] = {"Gaussian", "Box",           "Lens Bokeh", "Zoom",         "Motion",
                                            "Spin",     "Frosted Glass", "Pixelate",   "Hex Pixelate", "Black Bar"};
};
constexpr bool needsBlurChain(CensorType type) {
    switch (type) {
    case CensorType::Gaussian:
    case CensorType::Box:
    case CensorType::LensBokeh:
    case CensorType::Zoom:
    case CensorType::Motion:
    case CensorType::Spin:
    case CensorType::FrostedGlass:
        return true;
    case CensorType::Pixelate:
    case CensorType::HexPixelate:
    case CensorType::BlackBar:
    case CensorType::Count:
        return false;
    }
    return false;
}

// "Background": what remains of the picture around the graphics.
enum class Background : int32_t { Full, Cutout, Dim, GraphicsOnly, Count };
template <>
struct OptionTable<Background> {
    static constexpr const char* parameter = "Background";
    static constexpr const char* names[] = {"Full", "Cutout", "Dim", "Graphics Only"};
};

// "Lines": which displayed targets the data lines link.
enum class LineLayout : int32_t { Off, Chain, Web, Hub, All, Count };
template <>
struct OptionTable<LineLayout> {
    static constexpr const char* parameter = "Lines";
    static constexpr const char* names[] = {"Off", "Chain", "Web", "Hub", "All"};
};

// "Link": which kinds of target the data lines join.
enum class LinkFilter : int32_t { SameType, Faces, Bodies, Any, Count };
template <>
struct OptionTable<LinkFilter> {
    static constexpr const char* parameter = "Link";
    static constexpr const char* names[] = {"Same Type", "Faces", "Bodies", "Any"};
};
