#include "detect/tilted_cascade.h"

#include <algorithm>
#include <cmath>

#include "detect/cascade_bytes.h"
#include "detect/face_cascade.h"

TiltedCascade tiltCascade(const FaceCascade* upright, float degrees) {
    const CascadeLayout layout = cascadeLayout(upright);
    const auto* source = reinterpret_cast<const unsigned char*>(upright);
    TiltedCascade tilted;
    tilted.bytes.assign(source, source + cascadeSize(upright));

    const double angle = static_cast<double>(degrees) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    // The farthest a turned offset can reach along either axis: a corner of the byte square.
    const double reach = 128.0 * (std::fabs(c) + std::fabs(s));
    tilted.shrink = static_cast<float>(std::min(1.0, 128.0 / reach));
    const double k = tilted.shrink;
    auto turn = [&](int8_t* rowCol) {
        const double row = rowCol[0], col = rowCol[1];
        // Rows grow downwards, so this turns clockwise on screen for a positive angle.
        const double turnedRow = (row * c + col * s) * k, turnedCol = (col * c - row * s) * k;
        rowCol[0] = static_cast<int8_t>(std::clamp(std::lround(turnedRow), -128L, 127L));
        rowCol[1] = static_cast<int8_t>(std::clamp(std::lround(turnedCol), -128L, 127L));
    };
    for (int32_t t = 0; t < layout.treeCount; ++t) {
        auto* nodes = reinterpret_cast<int8_t*>(tilted.bytes.data() + cascadeHeaderBytes + t * layout.treeBytes);
        for (int32_t j = 0; j < layout.nodesPerTree; ++j) {
            turn(nodes + 4 * j);
            turn(nodes + 4 * j + 2);
        }
    }
    return tilted;
}
