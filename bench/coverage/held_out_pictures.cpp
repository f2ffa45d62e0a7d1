/*
 * Turns a folder with a faces.tsv into pictures with square face labels. The table is read whole
 * and grouped by file first; then each file the caller's filter accepts is loaded and appended to
 * the result. Both public loaders go through loadFolder and differ in folder, name prefix and
 * filter. The first failure ends the load with its message in `error`.
 */
#include "held_out_pictures.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "face_table.h"

namespace {

// Faces per file, as square boxes; a line of the table without a whole box refuses the folder.
bool readFaceSquares(const std::string& dir, std::map<std::string, std::vector<FaceSquare>>& faces,
                     std::string& error) {
    std::vector<FaceTableRow> rows;
    std::vector<std::string> unread;
    if (!readFaceTable(dir + "/faces.tsv", rows, unread)) {
        error = "cannot read " + dir + "/faces.tsv";
        return false;
    }
    if (!unread.empty()) {
        error = dir + "/faces.tsv: cannot read \"" + unread.front() + "\"";
        return false;
    }
    // The square keeps the box's centre and takes the mean of its sides: x 10, y 30, w 20, h 40
    // gives centre (20, 50) and side 30.
    for (const FaceTableRow& r : rows)
        faces[r.file].push_back(FaceSquare{r.x + 0.5f * r.w, r.y + 0.5f * r.h, 0.5f * (r.w + r.h)});
    return true;
}

// An empty `keep` accepts every file. Pictures are appended, so one vector can gather several
// folders, and after a failure it still holds those loaded before.
bool loadFolder(const std::string& dir, const std::string& prefix, const std::function<bool(const std::string&)>& keep,
                std::vector<LabelledPicture>& pictures, std::string& error) {
    std::map<std::string, std::vector<FaceSquare>> faces;
    if (!readFaceSquares(dir, faces, error))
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
    // The share is decided from the file's stem before loading, so pictures of another share are
    // not opened.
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
