// The host's own GL objects: the input texture handed to the plugin and the framebuffer it draws
// into, with the uploads and read-backs around them.
#pragma once

#include "platform/gl.h"

#include <vector>

#include "tools/common/image_io.h"

struct HostInput {
    GLuint texture = 0;
    int width = 0, height = 0;                  // the picture
    int hardwareWidth = 0, hardwareHeight = 0;  // the texture, at least the picture's size
    std::vector<unsigned char> staging;          // bottom-up premultiplied rows of the last upload
};

struct HostOutput {
    GLuint texture = 0;
    GLuint framebuffer = 0;
    int width = 0, height = 0;
    std::vector<unsigned char> staging;  // bottom-up rows of the last read-back
};

// (Re)allocates the texture for a width × height picture; `pad` makes it larger than the picture
// (the next power of two above each side), its unused part filled with opaque magenta so a plugin
// that reads outside the picture shows it.
bool ensureInput(HostInput& input, int width, int height, bool pad);
// Uploads a top-down, straight-alpha picture as bottom-up rows premultiplied by alpha.
void uploadInput(HostInput& input, const imageio::Image& picture);
void releaseInput(HostInput& input);

bool ensureOutput(HostOutput& output, int width, int height);
// Reads the framebuffer back as top-down premultiplied RGBA.
void readOutput(HostOutput& output, imageio::Image& picture);
void releaseOutput(HostOutput& output);

// Smallest power of two strictly above n.
int paddedSide(int n);
