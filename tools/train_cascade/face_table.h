// faces.tsv of an annotated picture folder: a '#' header, then file, x, y, w, h per face (pixels,
// box top-left corner and size).
#pragma once

#include <string>
#include <vector>

struct FaceTableRow {
    std::string file;
    float x, y, w, h;
};

// The rows of `path` in file order; false when it cannot be read. A line that is not a header and
// holds no whole box goes to `unreadLines`: some readers refuse the table for it, some pass it by.
bool readFaceTable(const std::string& path, std::vector<FaceTableRow>& rows, std::vector<std::string>& unreadLines);
