#include "held_out_pictures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

// faces.tsv: a '#' header, then file, x, y, w, h per face (square boxes, top-left corner).
bool readFaceTable(const std::string& dir, std::map<std::string, std::vector<FaceSquare>>& faces,
                   std::string& error) {
    std::ifstream in(dir + "/faces.tsv");
    if (!in) {
        error = "cannot read " + dir + "/faces.tsv";
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::stringstream ss(line);
        std::string file;
        float x, y, w, h;
        if (!std::getline(ss, file, '\t') || !(ss >> x >> y >> w >> h)) {
            error = dir + "/faces.tsv: cannot read \"" + line + "\"";
            return false;
        }
        faces[file].push_back(FaceSquare{x + 0.5f * w, y + 0.5f * h, 0.5f * (w + h)});
    }
    return true;
}

bool loadFolder(const std::string& dir, const std::string& prefix, const std::function<bool(const std::string&)>& keep,
                std::vector<LabelledPicture>& pictures, std::string& error) {
    std::map<std::string, std::vector<FaceSquare>> faces;
    if (!readFaceTable(dir, faces, error))
        return false;
    for (const auto& [file, squares] : faces) {  // map order: by file name, so runs repeat
        if (keep && !keep(file))
            continue;
        LabelledPicture p;
        p.name = prefix + std::filesystem::path(file).stem().string();
        p.faces = squares;
        if (!loadGreyPicture(dir + "/" + file, p.picture)) {
            error = "cannot read picture " + dir + "/" + file;
            return false;
        }
        pictures.push_back(std::move(p));
    }
    return true;
}

}  // namespace

bool loadHeldOutPictures(const std::string& packsDir, PhotoShare share, std::vector<LabelledPicture>& pictures,
                         std::string& error) {
    const auto inShare = [share](const std::string& file) { return photoShare(pictureStem(file)) == share; };
    if (!loadFolder(packsDir + "/webfaces", "", inShare, pictures, error))
        return false;
    if (share == PhotoShare::Test && !loadFolder(packsDir + "/cmu_mit", "cmu_mit/", nullptr, pictures, error))
        return false;
    return true;
}

bool loadPictureFolder(const std::string& dir, std::vector<LabelledPicture>& pictures, std::string& error) {
    return loadFolder(dir, "", nullptr, pictures, error);
}
