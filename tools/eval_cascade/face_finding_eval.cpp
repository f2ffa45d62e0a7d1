/*
 * Compares three face searches on the same annotated pictures: the live effect's default, and the
 * anonymiser without and with its tilted scans. Each picture is loaded once as grey and searched
 * by all three settings on a worker thread, which stores boxes and times in slots picked by
 * setting and picture index. Score thresholds are applied only afterwards, when the stored boxes
 * are matched to the labelled faces and summed, so one search serves every row of a setting. For
 * that to work the anonymiser has to search at the lowest threshold reported.
 */
#include "face_finding_eval.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <stb/stb_image.h>

#include "anonymise/face_finding.h"
#include "detect/face_candidate.h"
#include "detect/face_cascade.h"
#include "detect/face_search.h"
#include "detect/scan.h"
#include "matching.h"
#include "parallel.h"

namespace {

// Sums for one setting at one threshold. `faces` is the base of both `found` and `covered`,
// `smallFaces` that of `smallFound`, and `freeFalse` is the part of `falsePositives` that lies on
// face-free pictures.
struct Counts {
    long faces = 0, found = 0, covered = 0, smallFaces = 0, smallFound = 0, falsePositives = 0, freeFalse = 0;
    Counts& operator+=(const Counts& o) {
        faces += o.faces;
        found += o.found;
        covered += o.covered;
        smallFaces += o.smallFaces;
        smallFound += o.smallFound;
        falsePositives += o.falsePositives;
        freeFalse += o.freeFalse;
        return *this;
    }
};

// scores[i] belongs to boxes[i], so both lists must grow and be filtered together.
struct Boxes {
    std::vector<LabelBox> boxes;
    std::vector<float> scores;
};

// Edges count as inside and the box's size plays no part: a face at 100,100 with side 40 has its
// centre at 120,120 and is covered by a box from 0,0 to 200,200.
bool centreCovered(const LabelBox& face, const LabelBox& box) {
    const float cx = face.x + 0.5f * face.w, cy = face.y + 0.5f * face.h;
    return cx >= box.x && cx <= box.x + box.w && cy >= box.y && cy <= box.y + box.h;
}

// One picture's counts for the boxes scoring at least `threshold`. Faces under 20 px are neither
// found nor missed, and a box on one is not false.
Counts count(const AnnotatedPicture& p, const Boxes& all, float threshold) {
    Boxes kept;
    for (size_t i = 0; i < all.boxes.size(); ++i)
        if (all.scores[i] >= threshold) {
            kept.boxes.push_back(all.boxes[i]);
            kept.scores.push_back(all.scores[i]);
        }
    // Matching runs after the filter, so a box below the threshold cannot take a face.
    // detectionMatched is indexed like `kept`, not like `all`.
    const MatchResult m = matchDetections(kept.boxes, kept.scores, p.faces);
    Counts c;
    for (size_t f = 0; f < p.faces.size(); ++f) {
        const LabelBox& face = p.faces[f];
        if (face.w >= 40) {
            ++c.faces;
            c.found += m.faceFoundBy[f] >= 0;
            // Looks at every kept box, matched or not, so one large box may cover the centres of
            // several faces.
            c.covered += std::any_of(kept.boxes.begin(), kept.boxes.end(),
                                     [&](const LabelBox& b) { return centreCovered(face, b); });
        } else if (face.w >= 20) {
            ++c.smallFaces;
            c.smallFound += m.faceFoundBy[f] >= 0;
        }
    }
    for (size_t d = 0; d < kept.boxes.size(); ++d) {
        if (m.detectionMatched[d])
            continue;
        // Only faces under 20 px excuse an unmatched box; a surplus box on a larger face still
        // counts as false.
        bool onTinyFace = false;
        for (const auto& f : p.faces)
            onTinyFace |= f.w < 20 && detectionFindsFace(kept.boxes[d], f);
        if (onTinyFace)
            continue;
        ++c.falsePositives;
        c.freeFalse += p.set == "free";
    }
    return c;
}

// Returns merged faces without applying a score threshold: only minFacePixels of the search is
// used here, and count() filters later.
Boxes liveDefault(const std::vector<uint8_t>& grey, int32_t w, int32_t h) {
    std::vector<FaceCandidate> buffer(2048);
    const FaceSearch search = faceSearch(0.15f, 0.5f, w);
    const int32_t n =
        findMergedFaces(buffer.data(), 2048, builtInFaceCascade(), grey.data(), w, h, search.minFacePixels);
    Boxes b;
    for (int32_t i = 0; i < n; ++i) {
        const FaceCandidate& c = buffer[i];
        // Candidates hold centre and side, labels the left and top edge: centre 100 with side 40
        // starts at 80.
        b.boxes.push_back(LabelBox{c.col - 0.5f * c.size, c.row - 0.5f * c.size, c.size, c.size});
        b.scores.push_back(c.score);
    }
    return b;
}

// findFaces reads RGBA, so a grey value of 90 becomes 90, 90, 90 with the alpha of 255 left from
// the fill.
Boxes anonymiser(const std::vector<uint8_t>& grey, int32_t w, int32_t h, const FaceFinder& finder) {
    std::vector<uint8_t> rgba(grey.size() * 4, 255);
    for (size_t i = 0; i < grey.size(); ++i)
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = grey[i];
    Boxes b;
    for (const FaceBox& f : findFaces(rgba.data(), w, h, finder)) {
        b.boxes.push_back(LabelBox{f.x, f.y, f.w, f.h});
        b.scores.push_back(f.score);
    }
    return b;
}

}  // namespace

void evaluateFaceFinding(const std::string& setDir, const std::vector<AnnotatedPicture>& pictures,
                         const FaceFindingEval& eval) {
    const char* names[] = {"live default (Min Face Size 0.15, threshold 5.5)", "anonymiser, upright",
                           "anonymiser, with turned scans"};
    constexpr int settings = 3;
    FaceFinding tilted = eval.finding;
    tilted.tilted = true;
    // The list must be non-empty and ascending, so that its front is the lowest threshold; boxes
    // dropped by the search could not be brought back for a lower row.
    tilted.scoreThreshold = eval.thresholds.front();
    // Copied after the threshold is set, so the two anonymiser settings differ in `tilted` alone.
    FaceFinding upright = tilted;
    upright.tilted = false;
    const FaceFinder finders[] = {faceFinder(upright), faceFinder(tilted)};

    const size_t n = pictures.size();
    std::vector<Boxes> found[settings];
    std::vector<double> millis[settings];
    for (int s = 0; s < settings; ++s) {
        // Sized before the threads start: each task then writes only its own element i, which
        // needs no lock.
        found[s].resize(n);
        millis[s].resize(n);
    }
    parallelFor(static_cast<int64_t>(n), eval.threads, [&](int64_t i) {
        int w = 0, h = 0, channels = 0;
        uint8_t* pixels = stbi_load((setDir + "/" + pictures[i].file).c_str(), &w, &h, &channels, 1);
        if (!pixels)
            return;
        const std::vector<uint8_t> grey(pixels, pixels + static_cast<size_t>(w) * h);
        stbi_image_free(pixels);
        for (int s = 0; s < settings; ++s) {
            // The time includes the anonymiser's conversion to RGBA but not the loading of the
            // picture.
            const auto start = std::chrono::steady_clock::now();
            found[s][i] = s == 0 ? liveDefault(grey, w, h) : anonymiser(grey, w, h, finders[s - 1]);
            millis[s][i] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    });

    long freePictures = 0;
    for (const auto& p : pictures)
        freePictures += p.set == "free";
    std::printf("%zu pictures (%ld face-free); faces from %.0f px for the anonymiser, stepping %.2f of the window, "
                "sizes %.2f apart; turned scans at +-%.0f degrees from %.0f px, stepping %.2f of the window\n",
                n, freePictures, tilted.minFacePixels, tilted.stride, tilted.scaleStep, tilted.tiltDegrees,
                tilted.tiltedMinFacePixels, tilted.tiltedStride);
    std::printf("recall: the evaluator's match; centre covered: a box over the face centre\n\n");
    std::printf("| setting | threshold | recall >= 40 px | centre covered >= 40 px | recall 20-40 px | FP per picture | "
                "FP per face-free picture | median ms per picture |\n|---|---|---|---|---|---|---|---|\n");
    for (int s = 0; s < settings; ++s) {
        std::vector<double> sorted = millis[s];
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
        // The live search gets a single row, at the threshold that belongs to its fixed default.
        const std::vector<float> live{faceSearch(0.15f, 0.5f, 720).scoreThreshold};
        for (float threshold : s == 0 ? live : eval.thresholds) {
            Counts c;
            for (size_t i = 0; i < n; ++i)
                c += count(pictures[i], found[s][i], threshold);
            std::printf("| %s | %.2f | %.1f %% (%ld/%ld) | %.1f %% | %.1f %% (%ld/%ld) | %.3f | %.3f | %.1f |\n", names[s],
                        threshold, 100.0 * c.found / std::max(1L, c.faces), c.found, c.faces,
                        100.0 * c.covered / std::max(1L, c.faces), 100.0 * c.smallFound / std::max(1L, c.smallFaces),
                        c.smallFound, c.smallFaces, static_cast<double>(c.falsePositives) / std::max<size_t>(1, n),
                        static_cast<double>(c.freeFalse) / std::max(1L, freePictures), median);
        }
    }
}
