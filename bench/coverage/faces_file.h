// Every frame's faces as coverage_tracks keeps them between runs (the face search is the slow part):
// one line "FRAME X Y W H SCORE WINDOWS UPRIGHT TURNED_SEARCHED PLACE_SPREAD SIZE_SPREAD" per face (the
// fields of FaceBox), the floats written exactly, and a line with the frame alone for a frame without
// faces; frames in order from 0.
#pragma once

#include <string>
#include <vector>

#include "anonymise/face_finding.h"

bool writeFaces(const std::string& path, const std::vector<std::vector<FaceBox>>& faces, std::string& error);

// False with one line naming the file and line when a line is not one the writer writes.
bool readFaces(const std::string& path, std::vector<std::vector<FaceBox>>& faces, std::string& error);
