#include "anonymise/face_finding.h"

std::vector<FaceBox> findFaces(const uint8_t*, int32_t, int32_t, const FaceFinding&) { return {}; }
