/*
 * Saves the faces of each frame as text and loads them back. A frame's number is its place in the
 * outer vector, so the writer gives a frame without faces a line too, and the reader rebuilds the
 * vector by growing it one frame at a time. The reader takes lines of one field or of eleven and
 * stops at the first that does not fit.
 */
#include "faces_file.h"

#include <cstdio>
#include <fstream>
#include <limits>

#include "data_line.h"
#include "detect/scan.h"
#include "tools/common/argument_cursor.h"

bool writeFaces(const std::string& path, const std::vector<std::vector<FaceBox>>& faces, std::string& error) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    for (size_t i = 0; i < faces.size(); ++i) {
        // Frames with 2, 0 and 1 faces give lines starting 0, 0, 1 and 2; the bare 1 keeps the
        // third frame from moving up a place.
        if (faces[i].empty())
            std::fprintf(out, "%zu\n", i);
        for (const FaceBox& f : faces[i])
            std::fprintf(out, "%zu %a %a %a %a %a %d %d %d %a %a\n", i, f.x, f.y, f.w, f.h, f.score, f.windows,
                         f.uprightWindows, f.turnedSearched ? 1 : 0, f.placeSpread, f.sizeSpread);
    }
    // fclose writes out what is still buffered, so a full disk may show only here.
    if (std::fclose(out) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool readFaces(const std::string& path, std::vector<std::vector<FaceBox>>& faces, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    faces.clear();
    constexpr float kFar = std::numeric_limits<float>::max();
    constexpr long maxWindows = maxGroupedCandidates;
    std::string line;
    for (long number = 1; std::getline(in, line); ++number) {
        const std::vector<std::string> f = lineFields(line);
        if (f.empty())
            continue;
        // The frame goes on or is the next: a damaged number cannot leave frames out.
        long frame = 0, windows = 0, upright = 0, turned = 0;
        FaceBox face;
        // With three frames read, only 2 (another face) or 3 (the next frame) passes; at the start
        // only 0 does.
        bool ok = (f.size() == 1 || f.size() == 11) &&
                  parseWholeNumber(f[0], faces.empty() ? 0 : static_cast<long>(faces.size()) - 1,
                                   static_cast<long>(faces.size()), frame);
        if (ok && f.size() == 11) {
            // The order matters: windows is read before upright because it is upright's upper
            // limit.
            ok = parseFloat(f[1], -kFar, kFar, face.x) && parseFloat(f[2], -kFar, kFar, face.y) &&
                 parseFloat(f[3], -kFar, kFar, face.w) && parseFloat(f[4], -kFar, kFar, face.h) &&
                 parseFloat(f[5], -kFar, kFar, face.score) && parseWholeNumber(f[6], 0, maxWindows, windows) &&
                 parseWholeNumber(f[7], 0, windows, upright) && parseWholeNumber(f[8], 0, 1, turned) &&
                 parseFloat(f[9], 0.0f, kFar, face.placeSpread) && parseFloat(f[10], 0.0f, kFar, face.sizeSpread);
            face.windows = static_cast<int32_t>(windows);
            face.uprightWindows = static_cast<int32_t>(upright);
            face.turnedSearched = turned != 0;
        }
        if (!ok) {
            error = unreadLine(path, number, line);
            return false;
        }
        // A bare frame line does no more than this, which leaves the new frame empty.
        if (frame == static_cast<long>(faces.size()))
            faces.emplace_back();
        if (f.size() == 11)
            faces[frame].push_back(face);
    }
    return true;
}
