/*
 * Parses a face table line by line. The file name runs to the first tab and may hold spaces;
 * anything after the fourth number is ignored, and results are appended to both vectors.
 */
#include "face_table.h"

#include <fstream>
#include <sstream>

bool readFaceTable(const std::string& path, std::vector<FaceTableRow>& rows, std::vector<std::string>& unreadLines) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::stringstream ss(line);
        FaceTableRow row;
        if (!std::getline(ss, row.file, '\t') || !(ss >> row.x >> row.y >> row.w >> row.h))
            unreadLines.push_back(line);
        else
            rows.push_back(std::move(row));
    }
    return true;
}
