// Measures a face cascade the way the effect uses it: the worker's scan, clustering and score filter
// on 720-pixel-wide pictures, at several "Sensitivity" values.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "cascade_bytes.h"
#include "detect/face_candidate.h"
#include "detect/face_cascade.h"
#include "detect/face_search.h"
#include "detect/scan.h"
#include "eval_set.h"
#include "face_finding_eval.h"
#include "matching.h"
#include "natural_set.h"
#include "negative_mining.h"
#include "sample.h"
#include "tools/common/argument_cursor.h"

namespace {
// Index i names the same detection in both lists; filters have to copy box and score together.
struct Found {
    std::vector<LabelBox> boxes;
    std::vector<float> scores;
};

// The smallest face window the worker asks for at "Min Face Size" minFace in a picture w wide.
float minFaceWindow(float minFace, int32_t w) { return faceSearch(minFace, 0.0f, w).minFacePixels; }

// The worker's score threshold at "Sensitivity" s.
float scoreThreshold(float s) { return faceSearch(0.0f, s, 0).scoreThreshold; }

// A window or merged face as a box: left and top edges from its centre.
LabelBox boxOf(const FaceCandidate& c) { return LabelBox{c.col - c.size * 0.5f, c.row - c.size * 0.5f, c.size, c.size}; }

// Raw (unmerged) windows of one picture: the worker's scan (detect/scan.h).
std::vector<FaceCandidate> scanWindows(const FaceCascade* cascade, const std::vector<uint8_t>& grey, int32_t w,
                                       int32_t h, float minFace, std::vector<FaceCandidate>& buffer) {
    // The buffer's size is the scan's capacity. The n windows found are copied out, so the caller
    // can hand the same buffer to the next picture.
    const int32_t n = scanFaceWindows(buffer.data(), static_cast<int32_t>(buffer.size()), cascade, grey.data(), w, h,
                                      minFaceWindow(minFace, w));
    return std::vector<FaceCandidate>(buffer.begin(), buffer.begin() + n);
}

// The worker's merge of a picture's windows, as boxes with their summed scores.
Found mergedFaces(std::vector<FaceCandidate> windows) {
    // Clustering works in place and leaves the merged faces in the first `merged` slots. The list
    // is taken by value for that reason: a caller that passes a named list keeps its raw windows.
    const int32_t merged = clusterCandidates(windows.data(), static_cast<int32_t>(windows.size()));
    Found found;
    for (int32_t i = 0; i < merged; ++i) {
        found.boxes.push_back(boxOf(windows[i]));
        found.scores.push_back(windows[i].score);
    }
    return found;
}

// The worker's face step for "Min Face Size" minFace: its scan and merge.
Found findFaces(const FaceCascade* cascade, const std::vector<uint8_t>& grey, int32_t w, int32_t h, float minFace,
                std::vector<FaceCandidate>& buffer) {
    return mergedFaces(scanWindows(cascade, grey, w, h, minFace, buffer));
}

// Trees the cascade runs on every window of the worker's scan, from `minSize` up; returns the total
// and adds the window count.
int64_t treesRun(const FaceCascade* cascade, const std::vector<uint8_t>& grey, int32_t w, int32_t h, float minSize,
                 int64_t& windows) {
    const auto* base = reinterpret_cast<const uint8_t*>(cascade);
    // The tree accessors read from a byte vector, so the packed cascade is copied out of its
    // pointer first.
    const std::vector<uint8_t> bytes(base, base + cascadeSize(cascade));
    const int32_t depth = cascadeTreeDepth(cascade), count = cascadeTreeCount(cascade);
    ScanSettings settings;
    // Only the smallest window is set; the other scan settings keep their defaults, which have to
    // agree with the worker's scan for the count to describe it.
    settings.minSize = minSize;
    int64_t trees = 0;
    for (const ScanScale& scale : scanScales(h, w, settings))
        for (float r : scale.rows)
            for (float c : scale.cols) {
                // Positions and size are cut to whole pixels: a row at 37.8 is sampled at 37.
                const Sample s{grey.data(), h, w, w, static_cast<int32_t>(r), static_cast<int32_t>(c),
                               static_cast<int32_t>(scale.size)};
                float sum = 0.0f;
                int32_t t = 0;
                // A window is rejected as soon as its running sum is at or below the current
                // tree's threshold. The t++ inside the test also counts the rejecting tree: a
                // window dropped by the third tree leaves t at 3, and one that passes them all
                // leaves t at `count`.
                while (t < count) {
                    sum += treeLeafValue(bytes, t, treeLeaf(treeNodes(bytes, t), depth, s));
                    if (sum <= treeThreshold(bytes, t++))
                        break;
                }
                trees += t;
                ++windows;
            }
    return trees;
}

// `falsePositives` is a part of `detections`, so precision is their difference over `detections`.
// `freeFalse` is in turn a part of `falsePositives` and is divided by `freePictures`.
struct Tally {
    long faces = 0, found = 0, detections = 0, falsePositives = 0, pictures = 0, freePictures = 0, freeFalse = 0;
    Tally& operator+=(const Tally& o) {
        faces += o.faces;
        found += o.found;
        detections += o.detections;
        falsePositives += o.falsePositives;
        pictures += o.pictures;
        freePictures += o.freePictures;
        freeFalse += o.freeFalse;
        return *this;
    }
};

// Why faces were missed: the cascade accepted no window on the face, its windows merged into a box
// that finds no face there, or the box on it scored below the threshold.
struct MissCauses {
    long noWindow = 0, mergedAway = 0, belowThreshold = 0;
};

// Face-free pictures are those of the `free` set; a picture of another set without a labelled face
// may still show unlabelled ones.
bool faceFree(const AnnotatedPicture& p) { return p.set == "free"; }

// Draws one box's surroundings into cell `index` of a grey contact sheet, filled row by row: with
// 16 cells per row, index 18 is row 1, column 2. The sheet must already be long enough for that
// row, which the caller sees to with `grow`.
void addCrop(std::vector<uint8_t>& sheet, int32_t cell, int32_t perRow, int index, const std::vector<uint8_t>& grey,
             int32_t w, int32_t h, const LabelBox& b) {
    const int32_t cr = index / perRow, cc = index % perRow;
    for (int32_t y = 0; y < cell; ++y)
        for (int32_t x = 0; x < cell; ++x) {
            // Show the box with a quarter of its side around it.
            const float sx = b.x - 0.25f * b.w + (x + 0.5f) * 1.5f * b.w / cell;
            // The crop spans 1.5 box sides and is sampled at the middle of each cell pixel. A box
            // 96 px high in a 64 px cell gives steps of 2.25 px, starting 24 px above the box plus
            // 1.125.
            const float sy = b.y - 0.25f * b.h + (y + 0.5f) * 1.5f * b.h / cell;
            // Clamping repeats the picture's edge pixels where the crop reaches past the border,
            // so the index stays inside `grey`.
            const int32_t ix = std::clamp(static_cast<int32_t>(sx), 0, w - 1), iy = std::clamp(static_cast<int32_t>(sy), 0, h - 1);
            // The margin of a quarter side is one sixth of the 1.5 sides shown, so the box's edges
            // fall at cell / 6: at 10 and 54 in a 64 px cell.
            const bool frame = (x == cell / 6 || x == cell - cell / 6 || y == cell / 6 || y == cell - cell / 6);
            sheet[static_cast<size_t>(cr * cell + y) * cell * perRow + cc * cell + x] = frame ? 255 : grey[iy * w + ix];
        }
}

// Only prints; the caller returns 2, the status for bad arguments. Status 1 is kept for files that
// cannot be read and sets that cannot be built.
void usage() {
    std::fprintf(stderr,
                 "usage: eval_cascade --generate DIR --data FACEDATA [--astronaut PNG] [--seed N]\n"
                 "       eval_cascade --generate-natural DIR --webfaces DIR --cmu DIR --face-free DIR\n"
                 "                    [--share test|calibration]\n"
                 "       eval_cascade --set DIR [--cascade FILE] [--min-face X] [--sheets DIR] [--trees]\n"
                 "       eval_cascade --set DIR [--cascade FILE] --calibrate [--shifts X1,X2,...] [--scales X1,X2,...]\n"
                 "       eval_cascade --set DIR --face-finding [--thresholds X1,X2,...] [--min-pixels PX] [--tilt DEG]\n"
                 "                    [--tilted-min-pixels PX] [--tilted-stride X] [--stride X] [--scale-step X]\n"
                 "                    [--threads N]\n");
}

}  // namespace

// After the arguments are read the first mode that applies runs and returns: --generate,
// --generate-natural, then, with --set required, --face-finding, --calibrate and finally the full
// report. If several are given, the later ones in this order are ignored.
int main(int argc, char** argv) {
    std::string generate, setDir, cascadeFile, sheets, data;
    bool calibrate = false, trees = false, faceFinding = false;
    FaceFindingEval findingEval;
    // Kept ascending, because evaluateFaceFinding searches at the first value and replays the
    // others from those boxes.
    findingEval.thresholds = {0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 5.5f};
    std::string natural, share = "test";
    NaturalSources sources;
    std::string astronaut = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
    float minFace = 0.15f;
    // The calibration grid: last-threshold shifts (ascending) and leaf scales.
    std::vector<float> shifts{-8, -6, -4, -2, 0, 2, 4, 6, 8};
    // Unlike the shifts, the scales may come in any order, as each one is applied to the raw
    // windows on its own.
    std::vector<float> scales{1.0f, 0.75f, 0.5f, 0.35f, 0.25f, 0.2f, 0.15f, 0.12f, 0.1f};
    uint64_t seed = 20240501;
    // Serves as "no limit" in the range checks of options that have no natural upper bound.
    constexpr double largest = std::numeric_limits<double>::max();
    for (ArgumentCursor c = argumentCursor(argc, argv); nextArgument(c);) {
        const std::string& a = c.name;
        std::string error;
        long whole = 0;
        double number = 0.0;
        std::vector<double> numbers;
        // Each branch below leaves its result here, also through the two lambdas, so one check
        // after the chain handles every bad value.
        bool ok = true;
        // Numbers land in `number` or `numbers`, then in their option.
        auto real = [&](float& option, double low, double high, const char* what) {
            // The assignment inside the condition is meant: it records the result for the check
            // below, and the option keeps its default when the number is refused.
            if ((ok = takeNumber(c, number, low, high, what, error)))
                option = static_cast<float>(number);
        };
        auto list = [&](std::vector<float>& option, const char* what) {
            if ((ok = takeNumberList(c, numbers, -largest, largest, what, error)))
                option.assign(numbers.begin(), numbers.end());
        };
        // The flag's result goes to both variables: a refused flag leaves `ok` false and ends the
        // program below.
        if (a == "--calibrate") ok = calibrate = takeFlag(c, error);
        else if (a == "--trees") ok = trees = takeFlag(c, error);
        else if (a == "--face-finding") ok = faceFinding = takeFlag(c, error);
        else if (a == "--generate") ok = takeValue(c, generate, error);
        else if (a == "--set") ok = takeValue(c, setDir, error);
        else if (a == "--cascade") ok = takeValue(c, cascadeFile, error);
        else if (a == "--sheets") ok = takeValue(c, sheets, error);
        else if (a == "--data") ok = takeValue(c, data, error);
        else if (a == "--astronaut") ok = takeValue(c, astronaut, error);
        else if (a == "--min-face") real(minFace, 0.0, 1.0, "a share of the picture's width from 0 to 1");
        else if (a == "--seed") {
            if ((ok = takeCount(c, whole, std::numeric_limits<int32_t>::max(), error)))
                seed = static_cast<uint64_t>(whole);
        }
        else if (a == "--generate-natural") ok = takeValue(c, natural, error);
        else if (a == "--webfaces") ok = takeValue(c, sources.webfacesDir, error);
        else if (a == "--cmu") ok = takeValue(c, sources.cmuDir, error);
        else if (a == "--face-free") ok = takeValue(c, sources.faceFreeDir, error);
        else if (a == "--share") ok = takeValue(c, share, error);
        else if (a == "--shifts") list(shifts, "numbers");
        else if (a == "--scales") list(scales, "numbers");
        else if (a == "--thresholds") list(findingEval.thresholds, "scores");
        else if (a == "--min-pixels") real(findingEval.finding.minFacePixels, 0.0, largest, "pixels from 0");
        else if (a == "--tilt") real(findingEval.finding.tiltDegrees, -largest, largest, "degrees");
        else if (a == "--tilted-min-pixels") real(findingEval.finding.tiltedMinFacePixels, 0.0, largest, "pixels from 0");
        else if (a == "--tilted-stride") real(findingEval.finding.tiltedStride, 0.0, largest, "a share of the window from 0");
        else if (a == "--stride") real(findingEval.finding.stride, 0.0, largest, "a share of the window from 0");
        else if (a == "--scale-step") real(findingEval.finding.scaleStep, 1.01, largest, "a factor above 1");
        else if (a == "--threads") {
            // The cap at the largest int32_t keeps the later cast to int from changing the value.
            if ((ok = takeCount(c, whole, std::numeric_limits<int32_t>::max(), error)))
                findingEval.threads = static_cast<int>(whole);
        }
        else {
            usage();
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "eval_cascade: %s\n", error.c_str());
            return 2;
        }
    }
    if (!generate.empty()) {
        // Only --data has to be given, since the astronaut picture and the seed have defaults.
        if (data.empty()) {
            std::fprintf(stderr, "eval_cascade: --generate needs --data FACEDATA, the folder of the face packs\n");
            return 2;
        }
        std::string error;
        if (!generateEvalSet(data, astronaut, generate, seed, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (!natural.empty()) {
        std::string error;
        // `share` is checked here, so the choice below may treat everything that is not "test" as
        // calibration. An empty CMU folder is passed on to generateNaturalSet.
        if ((share != "test" && share != "calibration") || sources.webfacesDir.empty() || sources.faceFreeDir.empty()) {
            usage();
            return 2;
        }
        if (!generateNaturalSet(sources, share == "test" ? PhotoShare::Test : PhotoShare::Calibration, natural, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (setDir.empty()) {
        usage();
        return 2;
    }
    // Declared outside the branch that fills it, because the cascade obtained from these bytes is
    // used by all the scans further down.
    std::vector<uint8_t> cascadeBytes;
    const FaceCascade* cascade = builtInFaceCascade();
    if (!cascadeFile.empty()) {
        if (!readFile(cascadeFile, cascadeBytes)) {
            std::fprintf(stderr, "cannot read %s\n", cascadeFile.c_str());
            return 1;
        }
        cascade = asCascade(cascadeBytes);
    }
    std::vector<AnnotatedPicture> pictures;
    if (!readAnnotations(setDir, pictures)) {
        std::fprintf(stderr, "cannot read %s/faces.tsv\n", setDir.c_str());
        return 1;
    }

    if (faceFinding) {
        // The front of the list becomes the anonymiser's search threshold, so an empty or unsorted
        // list is refused before any picture is searched.
        if (findingEval.thresholds.empty() || !std::is_sorted(findingEval.thresholds.begin(), findingEval.thresholds.end())) {
            usage();
            return 2;
        }
        // The cascade chosen above is not handed over: the live search of this mode takes the
        // built-in one, whatever --cascade says.
        evaluateFaceFinding(setDir, pictures, findingEval);
        return 0;
    }

    // Ascending, so the last entry has the lowest threshold. 0.5 must stay in the list: atDefault
    // is found by that exact value and would otherwise index past the end.
    const std::vector<float> sensitivities{0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    // The two settings the short tables report: the default and the most sensitive.
    const size_t atDefault = std::find(sensitivities.begin(), sensitivities.end(), 0.5f) - sensitivities.begin();
    const size_t atMost = sensitivities.size() - 1;

    if (calibrate) {
        // Raising the last threshold by `shift` drops windows scoring up to it and lowers the rest by it;
        // scaling multiplies every score. Both are tried on the same scans at the default Sensitivity 0.5.
        if (shifts.empty() || scales.empty() || !std::is_sorted(shifts.begin(), shifts.end())) {
            usage();
            return 2;
        }
        // Scanned once with the last threshold lowered to the lowest shift, so every shift can be replayed.
        const float lowest = shifts.front();
        const auto* base = reinterpret_cast<const uint8_t*>(cascade);
        // A copy is lowered, so the cascade itself stays as it was given.
        std::vector<uint8_t> lowered(base, base + cascadeSize(cascade));
        const int32_t last = cascadeTreeCount(cascade) - 1;
        // A window's score is counted from the last threshold, so lowering that by 8 raises each
        // score by 8 and also lets through windows that the cascade would have dropped at its last
        // tree.
        setTreeThreshold(lowered, last, treeThreshold(lowered, last) + lowest);
        std::vector<std::vector<FaceCandidate>> raw;
        std::vector<FaceCandidate> buffer(2048);
        for (const auto& p : pictures) {
            int w = 0, h = 0, channels = 0;
            uint8_t* pixels = stbi_load((setDir + "/" + p.file).c_str(), &w, &h, &channels, 1);
            const std::vector<uint8_t> grey(pixels, pixels + static_cast<size_t>(w) * h);
            stbi_image_free(pixels);
            // One entry per picture in the order of `pictures`; the grid below relies on raw[i]
            // belonging to pictures[i].
            raw.push_back(scanWindows(asCascade(lowered), grey, w, h, minFace, buffer));
        }
        std::printf("recall / FP per face-free picture / FP per picture at Sensitivity 0.5 (threshold 5.5) and 1 (2),\n"
                    "by last-threshold shift and leaf scale\n");
        for (float shift : shifts)
            for (float scale : scales) {
                // The arrays hold Sensitivity 0.5 at index 0 and 1 at index 1. Faces and face-free
                // pictures do not depend on it and have one count each.
                long faces = 0, found[2] = {0, 0}, falsePositives[2] = {0, 0}, freeFalse[2] = {0, 0}, freePictures = 0;
                for (size_t i = 0; i < pictures.size(); ++i) {
                    std::vector<FaceCandidate> c;
                    // Taken by value, because the score is changed below and the raw windows are
                    // needed again for the next shift and scale.
                    for (auto w : raw[i])
                        if (w.score > shift - lowest) {
                            // With a lowest shift of -8 and a shift of 2 the offset is 10: a
                            // window scoring 13 becomes 3, or 1.5 at scale 0.5, and one scoring
                            // exactly 10 is dropped, just as the cascade rejects a sum equal to
                            // its threshold.
                            w.score = (w.score - (shift - lowest)) * scale;
                            c.push_back(w);
                        }
                    // Clustering has to follow the shift and scale, since dropped windows change
                    // both which windows merge and the summed scores. It is done once, as the two
                    // Sensitivities only filter its result.
                    const int32_t merged = clusterCandidates(c.data(), static_cast<int32_t>(c.size()));
                    freePictures += faceFree(pictures[i]);
                    for (int at = 0; at < 2; ++at) {
                        const float threshold = scoreThreshold(sensitivities[at == 0 ? atDefault : atMost]);
                        // Rebuilt for each Sensitivity from the same merged faces; a score equal
                        // to the threshold is kept.
                        std::vector<LabelBox> boxes;
                        std::vector<float> scores;
                        for (int32_t k = 0; k < merged; ++k)
                            if (!(threshold > c[k].score)) {
                                boxes.push_back(boxOf(c[k]));
                                scores.push_back(c[k].score);
                            }
                        const MatchResult m = matchDetections(boxes, scores, pictures[i].faces);
                        for (size_t f = 0; f < pictures[i].faces.size(); ++f)
                            if (pictures[i].faces[f].w >= 40) {
                                // Added in the first pass only, or each face would be counted
                                // twice in the base of the recall.
                                faces += at == 0;
                                found[at] += m.faceFoundBy[f] >= 0;
                            }
                        for (size_t d = 0; d < boxes.size(); ++d) {
                            if (m.detectionMatched[d])
                                continue;
                            // Faces under 40 px are left out of the recall above, so an unmatched
                            // box on one of them is not held against the cascade either.
                            bool onSmallFace = false;
                            for (const auto& f : pictures[i].faces)
                                onSmallFace |= f.w < 40 && detectionFindsFace(boxes[d], f);
                            if (onSmallFace)
                                continue;
                            ++falsePositives[at];
                            freeFalse[at] += faceFree(pictures[i]);
                        }
                    }
                }
                std::printf("shift %5.1f scale %.2f:", shift, scale);
                for (int at = 0; at < 2; ++at)
                    std::printf("  S=%s %.1f%% / %.3f / %.3f", at ? "1  " : "0.5", 100.0 * found[at] / std::max(1L, faces),
                                static_cast<double>(freeFalse[at]) / std::max(1L, freePictures),
                                static_cast<double>(falsePositives[at]) / pictures.size());
                std::printf("\n");
            }
        return 0;
    }

    std::vector<Tally> tallies(sensitivities.size());
    std::vector<std::string> setNames;
    std::vector<std::vector<Tally>> setTallies;  // per set of pictures, per sensitivity
    int64_t treesAtMinFace = 0, windowsAtMinFace = 0, treesFrom14 = 0, windowsFrom14 = 0;
    std::vector<double> millis, millis405;
    std::vector<float> faceScores, falseScores;  // at the lowest threshold, for calibration
    // Sixteen cells of 64 px make both sheets 1024 px wide; `grow`, addCrop and the PNG writer all
    // rely on the same two values.
    const int32_t cell = 64, perRow = 16;
    std::vector<uint8_t> missSheet, falseSheet;
    // Both run on over all pictures and double as the index of the next free cell in their sheet.
    int misses = 0, falses = 0;
    std::vector<FaceCandidate> buffer(2048);
    // Recall by face side, at Sensitivity 0.5 and 1: where the scan's smallest windows meet the
    // smallest counted faces.
    const std::vector<float> sizeEdges{40, 56, 80, 120};
    // Indexed by size bucket, then Sensitivity; only `faces` and `found` are filled here.
    std::vector<std::vector<Tally>> sizeTallies(sizeEdges.size(), std::vector<Tally>(sensitivities.size()));
    MissCauses missCauses[2];  // at Sensitivity 0.5 and 1
    // Each edge belongs to the bucket it opens: 40 gives 0, 56 gives 1 and 200 gives 3, the last
    // one, which has no upper end. A side under 40 would also give 0, so callers pass only counted
    // faces.
    auto sizeBucket = [&](float side) {
        size_t b = 0;
        while (b + 1 < sizeEdges.size() && side >= sizeEdges[b + 1])
            ++b;
        return b;
    };
    for (const auto& p : pictures) {
        int w = 0, h = 0, channels = 0;
        uint8_t* pixels = stbi_load((setDir + "/" + p.file).c_str(), &w, &h, &channels, 1);
        // An unreadable picture ends the run, so the tables appear only when every listed picture
        // has been measured.
        if (!pixels) {
            std::fprintf(stderr, "cannot read %s\n", p.file.c_str());
            return 1;
        }
        const std::vector<uint8_t> grey(pixels, pixels + static_cast<size_t>(w) * h);
        stbi_image_free(pixels);
        const auto start = std::chrono::steady_clock::now();
        // The raw windows are kept beside the merged faces, because the search for the cause of a
        // miss needs both stages.
        const std::vector<FaceCandidate> windows = scanWindows(cascade, grey, w, h, minFace, buffer);
        const Found all = mergedFaces(windows);
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (h >= 405) {  // the usual 16:9 capture size: the top 720 x 405 of the picture
            const auto start405 = std::chrono::steady_clock::now();
            // Run for its time alone. A smaller height simply leaves out the lower rows of `grey`,
            // and the smallest window stays the same because minFace is a share of the width.
            findFaces(cascade, grey, w, 405, minFace, buffer);
            millis405.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start405).count());
        }

        if (trees) {
            treesAtMinFace += treesRun(cascade, grey, w, h, scanMinimumWindow(minFaceWindow(minFace, w)), windowsAtMinFace);
            // The picture's index comes from its address, which works only while `p` is a
            // reference into `pictures`. Pictures 0, 10, 20 and so on are taken.
            if ((&p - pictures.data()) % 10 == 0)  // the smallest windows cost far more: one picture in ten
                treesFrom14 += treesRun(cascade, grey, w, h, smallestFaceWindow, windowsFrom14);
        }
        // A set seen for the first time gets a name and a row of tallies at the same index, so the
        // two lists must always grow together.
        size_t setIndex = std::find(setNames.begin(), setNames.end(), p.set) - setNames.begin();
        if (setIndex == setNames.size()) {
            setNames.push_back(p.set);
            setTallies.emplace_back(sensitivities.size());
        }
        // One scan and merge serves every Sensitivity, as it changes only the score threshold
        // applied to the merged faces.
        for (size_t s = 0; s < sensitivities.size(); ++s) {
            const float threshold = scoreThreshold(sensitivities[s]);
            Found kept;
            for (size_t i = 0; i < all.boxes.size(); ++i)
                if (!(threshold > all.scores[i])) {
                    kept.boxes.push_back(all.boxes[i]);
                    kept.scores.push_back(all.scores[i]);
                }
            const MatchResult m = matchDetections(kept.boxes, kept.scores, p.faces);
            Tally t;  // this picture's counts
            ++t.pictures;
            t.freePictures += faceFree(p);
            for (size_t f = 0; f < p.faces.size(); ++f)
                if (p.faces[f].w >= 40) {
                    ++t.faces;
                    t.found += m.faceFoundBy[f] >= 0;
                    // The same face goes into the tally of its size as well, so the buckets add up
                    // to the overall face count for this Sensitivity.
                    Tally& bySize = sizeTallies[sizeBucket(p.faces[f].w)][s];
                    ++bySize.faces;
                    bySize.found += m.faceFoundBy[f] >= 0;
                    // Causes are kept only for the two Sensitivities that the report prints.
                    if (m.faceFoundBy[f] < 0 && (s == atDefault || s == atMost)) {
                        MissCauses& cause = missCauses[s == atDefault ? 0 : 1];
                        auto finds = [&](const LabelBox& b) { return detectionFindsFace(b, p.faces[f]); };
                        // The stages are tested in the order they run: first the raw windows, then
                        // the merged boxes at any score. What remains had windows on the face but
                        // no merged box there. Each missed face therefore adds to exactly one
                        // cause.
                        if (std::none_of(windows.begin(), windows.end(), [&](const FaceCandidate& c) {
                                return finds(boxOf(c));
                            }))
                            ++cause.noWindow;
                        else if (std::any_of(all.boxes.begin(), all.boxes.end(), finds))
                            ++cause.belowThreshold;
                        else
                            ++cause.mergedAway;
                    }
                }
            for (size_t d = 0; d < kept.boxes.size(); ++d) {
                if (m.detectionMatched[d]) {
                    ++t.detections;
                    continue;
                }
                // A detection on a face too small to count is neither found nor false.
                bool onSmallFace = false;
                for (const auto& f : p.faces)
                    onSmallFace |= f.w < 40 && detectionFindsFace(kept.boxes[d], f);
                if (onSmallFace)
                    continue;
                // Counted only after the skip above, so that unmatched boxes on small faces do not
                // lower the precision.
                ++t.detections;
                ++t.falsePositives;
                t.freeFalse += faceFree(p);
            }
            tallies[s] += t;
            setTallies[setIndex][s] += t;
            // Scores are collected at the lowest threshold because it keeps the most boxes; the
            // higher thresholds keep a subset of them.
            if (s == atMost) {  // the lowest threshold
                for (size_t d = 0; d < kept.boxes.size(); ++d)
                    (m.detectionMatched[d] ? faceScores : falseScores).push_back(kept.scores[d]);
            }
            if (!sheets.empty() && s == atDefault) {
                // Adds one black row of cells whenever the count reaches a multiple of 16, so at
                // 0, 16, 32 and so on, each time 65536 bytes. It must run before addCrop writes to
                // the cell with that index.
                auto grow = [&](std::vector<uint8_t>& sheet, int count) {
                    if (count % perRow == 0)
                        sheet.resize(sheet.size() + static_cast<size_t>(cell) * cell * perRow, 0);
                };
                // The limit of 512 caps the sheet at 32 rows, 2048 px high, and the printed lines
                // with it; the tallies are not affected.
                for (size_t f = 0; f < p.faces.size(); ++f)
                    if (p.faces[f].w >= 40 && m.faceFoundBy[f] < 0 && misses < 512) {
                        std::printf("missed face: %s at %.0f,%.0f size %.0f\n", p.file.c_str(), p.faces[f].x,
                                    p.faces[f].y, p.faces[f].w);
                        grow(missSheet, misses);
                        addCrop(missSheet, cell, perRow, misses++, grey, w, h, p.faces[f]);
                    }
                for (size_t d = 0; d < kept.boxes.size(); ++d)
                    if (!m.detectionMatched[d] && falses < 512) {
                        grow(falseSheet, falses);
                        addCrop(falseSheet, cell, perRow, falses++, grey, w, h, kept.boxes[d]);
                        std::printf("false positive: %s at %.0f,%.0f size %.0f score %.2f\n", p.file.c_str(),
                                    kept.boxes[d].x, kept.boxes[d].y, kept.boxes[d].w, kept.scores[d]);
                    }
            }
        }
    }
    if (!sheets.empty()) {
        // A sheet without cells is not written. The height follows from the byte count, as a row
        // takes cell * perRow bytes.
        if (!missSheet.empty())
            stbi_write_png((sheets + "/misses.png").c_str(), cell * perRow, static_cast<int>(missSheet.size()) / (cell * perRow), 1,
                           missSheet.data(), cell * perRow);
        if (!falseSheet.empty())
            stbi_write_png((sheets + "/false_positives.png").c_str(), cell * perRow,
                           static_cast<int>(falseSheet.size()) / (cell * perRow), 1, falseSheet.data(), cell * perRow);
    }

    // Sorted for the median taken further down; the sum does not depend on the order.
    std::sort(millis.begin(), millis.end());
    double total = 0;
    for (double m : millis)
        total += m;
    // Picture and face counts are the same at every Sensitivity, so any row would do for the
    // heading.
    const Tally& any = tallies[0];
    std::printf("\n%ld pictures 720 px wide (%ld face-free), %ld faces of at least 40 px; Min Face Size %.2f\n",
                any.pictures, any.freePictures, any.faces, minFace);
    // This wording is fixed text and has to be changed along with the rule that matchDetections
    // applies.
    std::printf("match: IoU >= 0.4, or detection centre inside the face with size ratio 0.6..1.6\n\n");
    std::printf("| Sensitivity | score threshold | recall | precision | FP per picture | FP per face-free picture |\n");
    std::printf("|---|---|---|---|---|---|\n");
    // Bases are raised to at least 1, so an empty set prints zeros instead of dividing by zero.
    // With 90 of 120 faces found the recall is 75.0 %; 100 detections with 20 false ones give a
    // precision of 80.0 %.
    for (size_t s = 0; s < sensitivities.size(); ++s) {
        const Tally& t = tallies[s];
        std::printf("| %.2f | %.2f | %.1f %% (%ld/%ld) | %.1f %% | %.3f | %.3f |\n", sensitivities[s],
                    scoreThreshold(sensitivities[s]), 100.0 * t.found / std::max(1L, t.faces), t.found, t.faces,
                    100.0 * (t.detections - t.falsePositives) / std::max(1L, t.detections),
                    static_cast<double>(t.falsePositives) / std::max(1L, t.pictures),
                    static_cast<double>(t.freeFalse) / std::max(1L, t.freePictures));
    }
    std::printf("\nby set: recall of faces >= 40 px / FP per picture at Sensitivity 0.5 and 1\n");
    for (size_t k = 0; k < setNames.size(); ++k) {
        const Tally &a = setTallies[k][atDefault], &b = setTallies[k][atMost];
        std::printf("  %-6s %4ld pictures %5ld faces: %5.1f %% / %.3f   %5.1f %% / %.3f\n", setNames[k].c_str(), a.pictures,
                    a.faces, 100.0 * a.found / std::max(1L, a.faces), static_cast<double>(a.falsePositives) / std::max(1L, a.pictures),
                    100.0 * b.found / std::max(1L, b.faces), static_cast<double>(b.falsePositives) / std::max(1L, b.pictures));
    }
    std::printf("\nby face side: recall at Sensitivity 0.5 and 1\n");
    for (size_t b = 0; b < sizeEdges.size(); ++b) {
        char range[32];
        // The last bucket has no next edge to read, hence its own wording.
        if (b + 1 < sizeEdges.size())
            std::snprintf(range, sizeof range, "%.0f-%.0f px", sizeEdges[b], sizeEdges[b + 1]);
        else
            std::snprintf(range, sizeof range, "%.0f px and up", sizeEdges[b]);
        const Tally &a = sizeTallies[b][atDefault], &c = sizeTallies[b][atMost];
        std::printf("  %-14s %5ld faces: %5.1f %%   %5.1f %%\n", range, a.faces, 100.0 * a.found / std::max(1L, a.faces),
                    100.0 * c.found / std::max(1L, c.faces));
    }
    std::printf("\nmisses at Sensitivity 0.5 / 1: no window of the cascade on the face %ld / %ld, windows merged into a "
                "box elsewhere %ld / %ld, box on it scored below the threshold %ld / %ld\n",
                missCauses[0].noWindow, missCauses[1].noWindow, missCauses[0].mergedAway, missCauses[1].mergedAway,
                missCauses[0].belowThreshold, missCauses[1].belowThreshold);
    // The 14 px figures come from one picture in ten, so the two window totals cannot be compared
    // directly, while the means per window can.
    if (trees)
        std::printf("\nmean trees per window: %.3f from the Min Face Size's windows (%lld windows), %.3f from 14 px (%lld)\n",
                    static_cast<double>(treesAtMinFace) / std::max<int64_t>(1, windowsAtMinFace),
                    static_cast<long long>(windowsAtMinFace), static_cast<double>(treesFrom14) / std::max<int64_t>(1, windowsFrom14),
                    static_cast<long long>(windowsFrom14));
    // For an even number of pictures this median is the upper of the two middle values: of four
    // times it is the third smallest.
    std::printf("\nscan + clustering per picture: mean %.1f ms, median %.1f ms\n", total / std::max<size_t>(1, millis.size()),
                millis.empty() ? 0.0 : millis[millis.size() / 2]);
    std::sort(millis405.begin(), millis405.end());
    // Nothing is printed when no picture was at least 405 px high.
    if (!millis405.empty())
        std::printf("scan + clustering per 720 x 405 frame: median %.1f ms over %zu frames\n",
                    millis405[millis405.size() / 2], millis405.size());
    // Takes the scores by value, so sorting leaves the caller's list alone.
    auto quantiles = [](std::vector<float> v, const char* what) {
        std::sort(v.begin(), v.end());
        // Returning here keeps the lookups below from reading an empty list. For any other size
        // the indices stay in range: 50 scores are read at 5, 12, 25, 37 and 45, and a single
        // score at 0 each time.
        if (v.empty())
            return;
        std::printf("merged scores of %s (%zu, threshold 2): 10%% %.2f, 25%% %.2f, median %.2f, 75%% %.2f, 90%% %.2f\n", what,
                    v.size(), v[v.size() / 10], v[v.size() / 4], v[v.size() / 2], v[v.size() * 3 / 4], v[v.size() * 9 / 10]);
    };
    quantiles(faceScores, "found faces");
    quantiles(falseScores, "false positives");
    return 0;
}
