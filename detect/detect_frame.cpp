#include "detect/detect_frame.h"

std::vector<Detection> detectFrame(const uint8_t*, int32_t, int32_t, float, float, FaceCandidate*, int32_t) {
    return {};
}
