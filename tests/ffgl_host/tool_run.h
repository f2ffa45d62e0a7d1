// Running the built tools as a user would: argument vector in, exit status and output back.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/common/image_io.h"

struct ToolRun {
    int status = -1;  // exit status, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
    long peakKilobytes = 0;  // the tool's largest resident set
};

// With `fileSizeLimit` >= 0 the tool (and what it starts) cannot make a file larger than that many
// bytes: writes beyond fail with EFBIG ("File too large"), as on a disk that filled up.
ToolRun runTool(const std::vector<std::string>& argv, long long fileSizeLimit = -1);

// The ffmpeg program with these arguments (after "-v error -y"); fails the test when it fails.
void runFfmpeg(const std::vector<std::string>& args);

// A smooth picture with no face in it: red across, green down, constant blue, opaque.
imageio::Image gradientPicture(int width, int height, int shift = 0);
// Opaque pixels that do not compress, so that every file made of them is about as large as they are.
imageio::Image noisePicture(int width, int height, unsigned seed);

// The astronaut photograph (python3-skimage) cut to a portrait 400 x 512 with her face where it is in
// the photograph, as `folder`/portrait.png.
std::string portraitPhoto(const std::string& folder);
// That portrait as a phone stores it: turned or mirrored (by ffmpeg) so that a viewer following the
// EXIF orientation `orientation` (1 to 8, in the JPEG's EXIF block) shows it upright again. Returns
// the JPEG's path in `folder`.
std::string phonePhoto(const std::string& folder, int orientation);

// Paths of the tools under test.
const char* hostPath();
const char* makeClipPath();
const char* probePluginPath();
const char* sentinexPluginPath();
