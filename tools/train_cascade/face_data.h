// Reads the training pack: 96 x 96 face crops (face box [30, 66) x [30, 66)) with their tab-separated
// index, and face-free greyscale JPEGs addressed by offsets into one tar file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "augment.h"
#include "sample.h"

struct FaceRecord {
    std::string source, group;
    const uint8_t* pixels;  // 96 x 96
    int32_t validLeft, validTop, validRight, validBottom;
    float srcSide;
};

struct FacePack {
    std::vector<std::vector<uint8_t>> buffers;  // decompressed record files, owning the pixels
    std::vector<FaceRecord> records;
};

constexpr int32_t kCropSide = 96;

// Loads pos_<source>.u8.xz and pos_<source>.tsv for every named source; false with a message on failure.
bool loadFacePack(const std::string& dir, const std::vector<std::string>& sources, FacePack& pack, std::string& error);

FaceCrop faceCropOf(const FaceRecord& record);

// How far the valid rectangle cuts into the face box, in pixels (0 when the box is whole).
int32_t boxCut(const FaceRecord& record);

// About one in ten groups (people, source pictures) is kept out of training for validation.
bool isHeldOutGroup(const std::string& source, const std::string& group);

struct NegativeImage {
    int32_t index;
    std::string set;
    GreyImage image;
};

// Decodes every face-free picture of neg.tar through neg.tsv.
bool loadNegativeImages(const std::string& dir, std::vector<NegativeImage>& images, std::string& error);

// About one in ten face-free pictures is kept out of training, as backgrounds and false-positive tests.
bool isHeldOutNegative(int32_t index);
