// Host tests run the built ffgl_host; they are skipped when the tools are not part of the build.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "tests/ffgl_host/tool_run.h"

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!*hostPath())
            GTEST_SKIP() << "the tools are not built (SENTINEX_TOOLS=OFF)";
    }

    // Writes a picture into the test's folder and returns its path.
    std::string writePicture(const std::string& name, const imageio::Image& image, int channels = 3) {
        const std::string path = folder() + "/" + name;
        EXPECT_TRUE(imageio::savePng(path, image, channels)) << path;
        return path;
    }

    const std::string& folder() {
        if (!tempFolder)
            tempFolder.emplace(::testing::UnitTest::GetInstance()->current_test_info()->name());
        return tempFolder->path();
    }

    imageio::Image loadPicture(const std::string& path) {
        imageio::Image image;
        std::string error;
        EXPECT_TRUE(imageio::load(path, image, error)) << path << ": " << error;
        return image;
    }

private:
    std::optional<TempFolder> tempFolder;
};

inline int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// How many pixels of the rectangle [x0, x1) x [y0, y1) are black (every channel below 8).
inline long blackPixels(const imageio::Image& p, int x0, int y0, int x1, int y1) {
    long black = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* px = &p.rgba[(size_t(y) * p.width + x) * 4];
            black += std::max({px[0], px[1], px[2]}) < 8;
        }
    return black;
}

// Largest difference of any channel between two pictures of the same size (256 when sizes differ).
inline int largestDifference(const imageio::Image& a, const imageio::Image& b) {
    if (a.width != b.width || a.height != b.height)
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i])));
    return worst;
}
