// The annotated photographs the clips are made from: only pictures the cascade was never trained on.
#pragma once

#include <string>
#include <vector>

#include "annotated_photos.h"
#include "sample.h"

struct FaceSquare {
    float cx, cy, side;  // picture pixels, edge coordinates (pixel (x, y) covers [x, x+1) x [y, y+1))
};

struct LabelledPicture {
    std::string name;  // "webfaces__pic00035", "cmu_mit/test__henry", or the file stem of an extra picture
    GreyImage picture;
    std::vector<FaceSquare> faces;
};

// Reads the unpacked annotated packs under `packsDir` (webfaces/ and cmu_mit/, each with faces.tsv):
// WebFaces pictures whose photoShare is `share`, and the CMU+MIT pictures for the test share only,
// as the evaluator takes them. Pictures without a labelled face are left out.
bool loadHeldOutPictures(const std::string& packsDir, PhotoShare share, std::vector<LabelledPicture>& pictures,
                         std::string& error);

// Every picture of `dir` named in its faces.tsv (file, x, y, w, h per face), with no share rule: for
// pictures that were never training data, such as a smoke test's.
bool loadPictureFolder(const std::string& dir, std::vector<LabelledPicture>& pictures, std::string& error);
