// Negative windows for the next stage: the scan's windows over face-free pictures (and their flips,
// quarter turns and gamma variants) that the cascade so far still accepts.
#pragma once

#include <cstdint>
#include <vector>

#include "annotated_photos.h"
#include "sample.h"

struct FaceCascade;

struct ScanSettings {
    float scaleFactor = 1.1f;
    float strideFactor = 0.1f;
    float minSize = 14.0f;
};

struct NegativePool {
    std::vector<GreyImage> images;
    // Labelled faces per picture (pictures beyond the list's end have none): windows near them are
    // never mined.
    std::vector<std::vector<SquareBox>> faces;
    std::vector<float> gammas{1.0f, 0.6f, 1.7f};  // each picture is also used in 8 orientations per gamma
    // When above 0, every variant also exists scaled to this width, as a host's frame shows the picture.
    int32_t frameWidth = 0;
    int32_t sizesPerImage() const { return frameWidth > 0 ? 2 : 1; }
    int32_t variantsPerImage() const { return 8 * static_cast<int32_t>(gammas.size()) * sizesPerImage(); }
    int64_t variantCount() const { return static_cast<int64_t>(images.size()) * variantsPerImage(); }
};

// A picture variant: orientation (variant % 8: bit 0 mirrors, bits 1-2 count quarter turns), gamma
// (the next digit) and size (the last: as it is, or scaled to the frame width).
GreyImage makeVariant(const NegativePool& pool, int64_t variant);

// The labelled faces of a variant's picture, where they lie in the variant.
std::vector<SquareBox> variantFaces(const NegativePool& pool, int64_t variant);

// Whether a scan window comes near a labelled face: it overlaps the face box grown by half its side
// while being smaller than three face sides. Such windows may hold the face itself.
bool nearLabelledFace(const std::vector<SquareBox>& faces, int32_t row, int32_t col, int32_t size);

// The window positions the scan visits, with its exact float arithmetic.
struct ScanScale {
    float size;
    std::vector<float> rows, cols;
};
std::vector<ScanScale> scanScales(int32_t rows, int32_t cols, const ScanSettings& scan);
int64_t windowCount(const std::vector<ScanScale>& scales);

struct WindowRef {
    int64_t variant;
    int32_t row, col, size;
};

// A window cut out with a margin so the detector's offsets read the same pixels as in the full picture.
struct NegativeWindow {
    WindowRef ref;
    GreyImage crop;
    int32_t row, col;  // window centre in the crop
};
NegativeWindow cutWindow(const GreyImage& variant, const WindowRef& ref);
inline Sample sampleOf(const NegativeWindow& w) { return sampleOf(w.crop, w.row, w.col, w.ref.size); }

struct MiningResult {
    std::vector<NegativeWindow> windows;
    int64_t evaluated = 0, accepted = 0;
};

// Visits variants in a seeded random order and tries each scan window with probability `fraction`,
// keeping accepted ones until `quota` are found.
MiningResult mineNegatives(const NegativePool& pool, const FaceCascade* cascade, int64_t quota, double fraction,
                           uint64_t seed, const ScanSettings& scan, int threads);

// Re-cuts remembered windows (for resuming).
std::vector<NegativeWindow> cutWindows(const NegativePool& pool, const std::vector<WindowRef>& refs, int threads);

int64_t poolWindowCount(const NegativePool& pool, const ScanSettings& scan);
