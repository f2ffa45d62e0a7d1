/*
 * Builds a folder of grey PNGs and one faces.tsv from several picture sources. generateNaturalSet
 * goes through the annotated web photos, then the CMU pictures if the share is Test, then the
 * face-free pictures. It hands each picture with its boxes to a single Writer, which scales, saves
 * and tabulates them. The first picture that fails ends the run with an error, and what was
 * written before it stays on disk.
 */
#include "natural_set.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include <stb/stb_image_write.h>

#include "eval_set.h"
#include "face_table.h"
#include "picture_resize.h"

namespace {
constexpr int32_t kWidth = 720;

struct Writer {
    std::string dir;
    std::ofstream tsv;
    long pictures = 0, faces = 0;

    // Scales the picture to the frame width and its boxes with it.
    bool add(const std::string& name, const GreyImage& picture, const std::vector<LabelBox>& boxes) {
        const GreyImage frame = resizeToWidth(picture, kWidth, false);
        // Measured from the finished frame, since rows are whole numbers: a 1000 by 333 picture
        // scaled by 0.72 would need 239.76 rows, so ky differs slightly from kx.
        const float kx = static_cast<float>(frame.cols) / picture.cols, ky = static_cast<float>(frame.rows) / picture.rows;
        if (!stbi_write_png((dir + "/" + name).c_str(), frame.cols, frame.rows, 1, frame.pixels.data(), frame.cols))
            return false;
        ++pictures;
        // A picture without faces still gets a line, holding just its name, so the table lists it
        // too.
        if (boxes.empty())
            tsv << name << '\n';
        for (const LabelBox& b : boxes) {
            // Boxes stay square: the side follows the width's scale, the centre both scales.
            const float cx = (b.x + 0.5f * b.w) * kx, cy = (b.y + 0.5f * b.h) * ky, side = b.w * kx;
            tsv << name << '\t' << cx - 0.5f * side << '\t' << cy - 0.5f * side << '\t' << side << '\t' << side << '\n';
            ++faces;
        }
        // The stream turns false when the table could not be opened or a write to it failed, and
        // the caller then stops.
        return static_cast<bool>(tsv);
    }
};

std::vector<std::string> filesIn(const std::string& dir, const std::string& extension) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == extension)
            files.push_back(entry.path().filename().string());
    // Directory listings come in no fixed order; sorting keeps the output order the same from run
    // to run.
    std::sort(files.begin(), files.end());
    return files;
}
}  // namespace

bool generateNaturalSet(const NaturalSources& sources, PhotoShare share, const std::string& outDir,
                        std::string& error) {
    std::filesystem::create_directories(outDir);
    Writer out{outDir, std::ofstream(outDir + "/faces.tsv")};

    std::vector<AnnotatedPhoto> photos;
    if (!readWebFacesTruth(sources.webfacesDir + "/WebFaces_GroundThruth.txt", photos, error))
        return false;
    for (const AnnotatedPhoto& p : photos) {
        if (photoShare(p.stem) != share)
            continue;
        GreyImage picture;
        if (!loadGreyPicture(sources.webfacesDir + "/Caltech_WebFaces/" + p.stem + ".jpg", picture)) {
            error = "cannot read picture " + p.stem;
            return false;
        }
        std::vector<LabelBox> boxes;
        for (const FacePoints& f : p.faces) {
            const SquareBox b = evaluationBox(f);
            // Turns centre and side into corner and side: centre 100 with side 40 starts at 80.
            boxes.push_back(LabelBox{b.cx - 0.5f * b.side, b.cy - 0.5f * b.side, b.side, b.side});
        }
        if (!out.add("web_" + p.stem + ".png", picture, boxes)) {
            error = "cannot write pictures";
            return false;
        }
    }

    if (share == PhotoShare::Test && !sources.cmuDir.empty()) {
        std::vector<AnnotatedPicture> labelled;
        std::vector<FaceTableRow> rows;
        std::vector<std::string> unread;  // passed by, as are face-free pictures' lines
        readFaceTable(sources.cmuDir + "/faces.tsv", rows, unread);
        for (const FaceTableRow& r : rows) {
            // Rows of one picture must stand together in the table: a change of name starts a new
            // group, and the lookup below keeps the last group of a given name.
            if (labelled.empty() || labelled.back().file != r.file)
                labelled.push_back(AnnotatedPicture{r.file, "cmu", {}});
            labelled.back().faces.push_back(LabelBox{r.x, r.y, r.w, r.h});
        }
        for (const std::string& file : filesIn(sources.cmuDir, ".pgm")) {
            // Stays empty for a picture with no rows, which is then written as one without faces.
            std::vector<LabelBox> boxes;
            for (const auto& l : labelled)
                if (l.file == file)
                    boxes = l.faces;
            GreyImage picture;
            // The four characters cut from the name are the ".pgm" that filesIn selected by.
            if (!loadGreyPicture(sources.cmuDir + "/" + file, picture) ||
                !out.add("cmu_" + file.substr(0, file.size() - 4) + ".png", picture, boxes)) {
                error = "cannot convert " + file;
                return false;
            }
        }
    }

    for (const std::string& file : filesIn(sources.faceFreeDir, ".pgm")) {
        if (photoShare(pictureStem(file)) != share)
            continue;
        GreyImage picture;
        if (!loadGreyPicture(sources.faceFreeDir + "/" + file, picture) ||
            !out.add("free_" + pictureStem(file) + ".png", picture, {})) {
            error = "cannot convert " + file;
            return false;
        }
    }
    std::printf("%ld pictures, %ld annotated faces written to %s\n", out.pictures, out.faces, outDir.c_str());
    return true;
}
