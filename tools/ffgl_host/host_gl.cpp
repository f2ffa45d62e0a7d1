/*
 * Manages the textures and framebuffer around a plugin call and converts pixels between the
 * picture layout (top row first) and the GL layout (bottom row first). The ensure functions come
 * first and reallocate only when the size changes, so they can be called for every frame; upload
 * and read-back then rely on the sizes and objects they set up. Transfers use client memory, so no
 * pixel pack or unpack buffer may be bound, or GL would take the pointers as offsets into it.
 */
#include "tools/ffgl_host/host_gl.h"

#include <cstring>
#include <vector>

// Doubles past n even when n is itself a power of two, so the padded side is always larger: 640
// gives 1024, and 512 gives 1024 as well.
int paddedSide(int n) {
    int side = 1;
    while (side <= n)
        side *= 2;
    return side;
}

// Reuse depends on the picture size alone. An error already pending in GL makes a fresh allocation
// return false, so errors should be drained beforehand.
bool ensureInput(HostInput& input, int width, int height, bool pad) {
    if (input.texture && input.width == width && input.height == height)
        return true;
    releaseInput(input);
    input.width = width;
    input.height = height;
    input.hardwareWidth = pad ? paddedSide(width) : width;
    input.hardwareHeight = pad ? paddedSide(height) : height;
    std::vector<unsigned char> fill(static_cast<size_t>(input.hardwareWidth) * input.hardwareHeight * 4, 0);
    // Green keeps the 0 from the vector's construction, which makes the fill magenta.
    for (size_t i = 0; i < fill.size(); i += 4) {
        fill[i] = 255;
        fill[i + 2] = 255;
        fill[i + 3] = 255;
    }
    glGenTextures(1, &input.texture);
    glBindTexture(GL_TEXTURE_2D, input.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, input.hardwareWidth, input.hardwareHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, fill.data());
    // The default minifying filter needs mipmaps; with only level 0 present, the texture would be
    // incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return glGetError() == GL_NO_ERROR;
}

// The picture must fit the texture made by ensureInput, normally by having the same size.
void uploadInput(HostInput& input, const imageio::Image& picture) {
    std::vector<unsigned char>& rows = input.staging;
    const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
    rows.resize(rowBytes * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const unsigned char* src = &picture.rgba[static_cast<size_t>(y) * rowBytes];
        unsigned char* dst = &rows[static_cast<size_t>(picture.height - 1 - y) * rowBytes];
        for (size_t x = 0; x < rowBytes; x += 4) {
            const unsigned a = src[x + 3];
            // Adding 127 rounds to nearest: 200 at alpha 128 is (25600 + 127) / 255 = 100. Alpha
            // 255 leaves the colour unchanged and alpha 0 makes it 0.
            dst[x] = static_cast<unsigned char>((src[x] * a + 127) / 255);
            dst[x + 1] = static_cast<unsigned char>((src[x + 1] * a + 127) / 255);
            dst[x + 2] = static_cast<unsigned char>((src[x + 2] * a + 127) / 255);
            dst[x + 3] = static_cast<unsigned char>(a);
        }
    }
    glBindTexture(GL_TEXTURE_2D, input.texture);
    // Writes only the corner at texel 0,0, so any padding keeps its magenta.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Resetting the whole struct zeroes the texture name and size, so a second release does nothing
// and the next ensureInput allocates.
void releaseInput(HostInput& input) {
    if (input.texture)
        glDeleteTextures(1, &input.texture);
    input = HostInput{};
}

// A new allocation leaves its framebuffer bound while reuse binds nothing, so callers must not
// count on the binding afterwards.
bool ensureOutput(HostOutput& output, int width, int height) {
    if (output.framebuffer && output.width == width && output.height == height)
        return true;
    releaseOutput(output);
    output.width = width;
    output.height = height;
    glGenTextures(1, &output.texture);
    glBindTexture(GL_TEXTURE_2D, output.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &output.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output.texture, 0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
}

// Leaves the output's framebuffer bound. Rows are a multiple of four bytes, so the default pack
// alignment adds no gaps between them.
void readOutput(HostOutput& output, imageio::Image& picture) {
    std::vector<unsigned char>& rows = output.staging;
    const size_t rowBytes = static_cast<size_t>(output.width) * 4;
    rows.resize(rowBytes * output.height);
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
    glReadPixels(0, 0, output.width, output.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    picture.width = output.width;
    picture.height = output.height;
    picture.rgba.resize(rows.size());
    for (int y = 0; y < output.height; ++y)
        std::memcpy(&picture.rgba[static_cast<size_t>(y) * rowBytes],
                    &rows[static_cast<size_t>(output.height - 1 - y) * rowBytes], rowBytes);
}

// Needs the owning context current, and may be called on an output that was never allocated.
void releaseOutput(HostOutput& output) {
    if (output.framebuffer)
        glDeleteFramebuffers(1, &output.framebuffer);
    if (output.texture)
        glDeleteTextures(1, &output.texture);
    output = HostOutput{};
}
