/*
 * Turns one RGBA frame into face, head and body boxes. The pixels become a top-down grey image for
 * the cascade scan, while the same pass counts opaque pixels. That count decides whether bodies
 * come from the matte or are extrapolated from the faces that passed the score filter.
 */
#include "detect/detect_frame.h"

#include <algorithm>

#include "detect/bodies.h"
#include "detect/face_candidate.h"
#include "detect/face_search.h"
#include "detect/scan.h"

int64_t convertRowToGrey(const uint8_t* rgba, int32_t w, uint8_t* grey) {
    int64_t opaqueCount = 0;
    for (int32_t i = 0; i < w; ++i, rgba += 4) {
        // The weights sum to 256, so white stays 255.
        grey[i] = static_cast<uint8_t>((77 * rgba[0] + 150 * rgba[1] + 29 * rgba[2]) >> 8);
        opaqueCount += rgba[3] > 200 ? 1 : 0;
    }
    return opaqueCount;
}

int64_t convertToGrey(const uint8_t* rgbaBottomUp, int32_t w, int32_t h, uint8_t* grey) {
    int64_t opaqueCount = 0;
    // Row j of the output reads source row h - 1 - j: with h = 480, output row 0 comes from stored
    // row 479.
    for (int32_t j = 0; j < h; ++j)
        opaqueCount += convertRowToGrey(rgbaBottomUp + static_cast<size_t>(h - 1 - j) * w * 4, w,
                                        grey + static_cast<size_t>(j) * w);
    return opaqueCount;
}

bool matteUsable(int64_t opaqueCount, int32_t w, int32_t h) {
    const double count = static_cast<double>(opaqueCount);
    // Both bounds are strict: a 100 x 100 frame needs more than 20 and fewer than 9,700 opaque
    // pixels.
    return 0.97 * w * h > count && count > 0.002 * w * h;
}

std::vector<Detection> detectFrame(const FaceCascade* cascade, const uint8_t* rgbaBottomUp, int32_t w, int32_t h,
                                   float minFacePixels, float scoreThreshold, FaceCandidate* candidateBuffer,
                                   int32_t capacity) {
    std::vector<Detection> faces, bodies;
    bool usable;
    {
        std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
        usable = matteUsable(convertToGrey(rgbaBottomUp, w, h, grey.data()), w, h);
        const int32_t merged = findMergedFaces(candidateBuffer, capacity, cascade, grey.data(), w, h, minFacePixels);
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        for (int32_t i = 0; i < merged; ++i) {
            const FaceCandidate& face = candidateBuffer[i];
            if (scoreThreshold > face.score)
                continue;
            // Candidates are centred, detections start at the top-left corner: size 40 at column
            // 100 in a 200-pixel-wide frame gives x = 0.4, w = 0.2.
            const float half = face.size * 0.5f;
            faces.push_back(Detection{(face.col - half) / fw, (face.row - half) / fh, face.size / fw,
                                      face.size / fh, Face});
        }
    }

    // This may append heads to `faces`, so the output is sized and joined only afterwards.
    if (usable)
        findMatteBodies(rgbaBottomUp, w, h, faces, bodies);
    else
        bodiesFromFaces(faces, bodies);

    std::vector<Detection> output;
    output.reserve(faces.size() + bodies.size());
    output.insert(output.end(), faces.begin(), faces.end());
    output.insert(output.end(), bodies.begin(), bodies.end());
    return output;
}
