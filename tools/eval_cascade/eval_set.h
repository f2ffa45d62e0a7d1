// Annotated evaluation pictures: a folder of grey PNGs and faces.tsv with one line per face
// (file, x, y, w, h in pixels, left/top edge) and one line with the file name alone per face-free picture.
#pragma once

#include <string>
#include <vector>

struct LabelBox {
    float x, y, w, h;
};

struct AnnotatedPicture {
    std::string file;
    std::string set;  // which part of the evaluation the picture belongs to
    std::vector<LabelBox> faces;
};

bool readAnnotations(const std::string& dir, std::vector<AnnotatedPicture>& pictures);

// Builds the evaluation folder from data that training never sees: faces of held-out groups and the
// astronaut photograph pasted onto held-out face-free pictures, and those pictures alone.
// Every picture is 720 pixels wide.
bool generateEvalSet(const std::string& facedataDir, const std::string& astronautPng, const std::string& outDir,
                     uint64_t seed, std::string& error);
