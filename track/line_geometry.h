// Data line geometry: which displayed targets are linked, and the strand quads that draw each link.
#pragma once

#include <cstddef>
#include <vector>

#include "detect/detection.h"
#include "track/box_layout.h"

// Strands run from a's box centre to b's; a and b are display positions.
struct Link {
    int a, b;
};

// Link building stops once the vertex data passes this many bytes (checked after each link).
inline constexpr size_t lineVertexCapBytes = 288000;
// Floats per line vertex: x, y in composition pixels, then distance along and position across.
inline constexpr size_t lineVertexFloats = 4;

std::vector<Link> buildLinks(const BoxLayout& layout, LineLayout lines, LinkFilter link);

// Quad half width of a strand: the nominal half width plus room for the shader's soft edge.
float strandHalfWidth(float lineWidth, float s);

// Each link becomes `bundle` strands, each a quad of two triangles (six vertices).
std::vector<float> buildLineVertices(const std::vector<Link>& links, const BoxLayout& layout, int bundle,
                                     float lineWidth, float time, float s);
