#include "faces_file.h"

#include <cstdio>
#include <fstream>
#include <limits>

#include "data_line.h"
#include "tools/common/argument_cursor.h"

bool writeFaces(const std::string& path, const std::vector<std::vector<FaceBox>>& faces, std::string& error) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    for (size_t i = 0; i < faces.size(); ++i) {
        if (faces[i].empty())
            std::fprintf(out, "%zu\n", i);
        for (const FaceBox& f : faces[i])
            std::fprintf(out, "%zu %a %a %a %a %a\n", i, f.x, f.y, f.w, f.h, f.score);
    }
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
    std::string line;
    for (long number = 1; std::getline(in, line); ++number) {
        const std::vector<std::string> f = lineFields(line);
        if (f.empty())
            continue;
        // The frame goes on or is the next: a damaged number cannot leave frames out.
        long frame = 0;
        float v[5];
        bool ok = (f.size() == 1 || f.size() == 6) &&
                  parseWholeNumber(f[0], faces.empty() ? 0 : static_cast<long>(faces.size()) - 1,
                                   static_cast<long>(faces.size()), frame);
        for (size_t k = 1; ok && k < f.size(); ++k)
            ok = parseFloat(f[k], -kFar, kFar, v[k - 1]);
        if (!ok) {
            error = unreadLine(path, number, line);
            return false;
        }
        if (frame == static_cast<long>(faces.size()))
            faces.emplace_back();
        if (f.size() == 6)
            faces[frame].push_back(FaceBox{v[0], v[1], v[2], v[3], v[4]});
    }
    return true;
}
