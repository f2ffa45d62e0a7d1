// A CPU picture for the contact sheet: top-down RGB rows, rectangles, text and PNG output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r, g, b;
};

struct Canvas {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // top row first

    Canvas(int w, int h, Rgb fill);
    void fillRect(int x, int y, int w, int h, Rgb color);
    // Pastes RGBA pixels stored bottom row first (as GL reads them back) with their top-left at (x, y).
    void pasteBottomUp(int x, int y, int w, int h, const std::vector<uint8_t>& rgba);
    // Text from a small vector font, `scale` pixels per font unit; returns the width drawn.
    int text(int x, int y, const std::string& s, Rgb color, int scale = 1);
    static int textWidth(const std::string& s, int scale = 1);
    bool writePng(const std::string& path) const;
};
