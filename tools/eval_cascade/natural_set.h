// The natural-photo evaluation set: whole annotated photographs and face-free photographs that
// training never sees, scaled to 720 pixels wide as a host's frame shows them (small scans are
// scaled up). Written like the pasted set: grey PNGs and faces.tsv.
#pragma once

#include <string>

#include "annotated_photos.h"

struct NaturalSources {
    std::string webfacesDir;  // Caltech_WebFaces/ and WebFaces_GroundThruth.txt
    std::string cmuDir;       // CMU+MIT pictures (*.pgm) and faces.tsv; only ever part of the test share
    std::string faceFreeDir;  // face-free pictures
};

// Writes `web_*` (WebFaces pictures of the share, boxes by the evaluation rule), `cmu_*` (the whole
// CMU+MIT set, for the test share only) and `free_*` (face-free pictures of the share).
bool generateNaturalSet(const NaturalSources& sources, PhotoShare share, const std::string& outDir,
                        std::string& error);
