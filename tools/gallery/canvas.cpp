/*
 * Draws into one tightly packed RGB buffer, clipping to its edges, and hands it to stb for the
 * PNG. Text is made of small filled rectangles, so letters pass through the same clipping as other
 * fills.
 */
#include "tools/gallery/canvas.h"

#include <algorithm>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <stb/stb_easy_font.h>

Canvas::Canvas(int w, int h, Rgb fill) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {
    fillRect(0, 0, w, h, fill);
}

void Canvas::fillRect(int x, int y, int w, int h, Rgb color) {
    // Clipping the corners first means a rectangle wholly outside gives an empty loop; negative
    // sizes also draw nothing.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, width), y1 = std::min(y + h, height);
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i) {
            uint8_t* p = &rgb[(static_cast<size_t>(j) * width + i) * 3];
            p[0] = color.r;
            p[1] = color.g;
            p[2] = color.b;
        }
}

void Canvas::pasteBottomUp(int x, int y, int w, int h, const std::vector<uint8_t>& rgba) {
    for (int j = 0; j < h; ++j) {
        // Source row 0 is the bottom one: with h = 210 it lands on y + 209, and the last row on y.
        const int row = y + (h - 1 - j);
        if (row < 0 || row >= height)
            continue;
        for (int i = 0; i < w; ++i) {
            const int column = x + i;
            if (column < 0 || column >= width)
                continue;
            const uint8_t* s = &rgba[(static_cast<size_t>(j) * w + i) * 4];
            uint8_t* d = &rgb[(static_cast<size_t>(row) * width + column) * 3];
            // Alpha is dropped, so the pasted pixels replace the canvas without blending.
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

int Canvas::text(int x, int y, const std::string& s, Rgb color, int scale) {
    // Must match the 16-byte vertex stb_easy_font writes: three floats and four colour bytes.
    struct Vertex {
        float x, y, z;
        unsigned char c[4];
    };
    // Room for 80 vertices, or 20 quads, per character; stb cuts the text short when the buffer is
    // full.
    std::vector<Vertex> quads(s.size() * 80 + 16);
    // stb takes a non-const pointer, hence the copy.
    std::string copy = s;
    const int count = stb_easy_font_print(0, 0, copy.data(), nullptr, quads.data(),
                                          static_cast<int>(quads.size() * sizeof(Vertex)));
    for (int q = 0; q < count; ++q) {
        const Vertex* v = &quads[static_cast<size_t>(q) * 4];
        // Taking the extremes of the four corners makes the order of the vertices irrelevant.
        const float minX = std::min({v[0].x, v[1].x, v[2].x, v[3].x});
        const float maxX = std::max({v[0].x, v[1].x, v[2].x, v[3].x});
        const float minY = std::min({v[0].y, v[1].y, v[2].y, v[3].y});
        const float maxY = std::max({v[0].y, v[1].y, v[2].y, v[3].y});
        fillRect(x + static_cast<int>(minX * scale), y + static_cast<int>(minY * scale),
                 static_cast<int>((maxX - minX) * scale), static_cast<int>((maxY - minY) * scale), color);
    }
    // This is the advance of the text in pixels, unaffected by clipping.
    return textWidth(s, scale);
}

int Canvas::textWidth(const std::string& s, int scale) {
    std::string copy = s;
    return stb_easy_font_width(copy.data()) * scale;
}

bool Canvas::writePng(const std::string& path) const {
    // The last argument is the row stride in bytes, with no padding between rows.
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}
