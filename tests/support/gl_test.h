// GL tests share one headless context per process, made current on the test thread.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testgl {

// Makes the shared llvmpipe context current and loads GL entry points; false (with a message) when
// no context can be had.
bool ensureContext(std::string* error = nullptr);

// Reads back a framebuffer region as RGBA8, bottom row first.
std::vector<unsigned char> readPixels(GLuint framebuffer, int x, int y, int w, int h);

// An RGBA8 texture filled from bottom-up rows.
GLuint makeTexture(int w, int h, const std::vector<unsigned char>& rgba);

// What every full-screen pass hands back: no program, nothing on texture units 0 and 1 with unit 0
// active, no vertex array or array buffer, blending off and no GL error.
void expectPassStateHandedBack();

// Path of the built plugin module.
const char* pluginPath();

}  // namespace testgl

// A fixture that skips nothing: a missing context fails the test loudly.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testgl::ensureContext(&error)) << error;
    }
};
