// Trains the built-in face cascade from the face pack; see docs/cascade-training.md.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>
#include <sys/stat.h>

#include "annotated_photos.h"
#include "augment.h"
#include "boost_trainer.h"
#include "cascade_bytes.h"
#include "detect/cascade_bytes.h"
#include "detect/face_cascade.h"
#include "detect/face_search.h"
#include "face_data.h"
#include "parallel.h"
#include "random.h"
#include "tools/common/argument_cursor.h"
#include "unlabelled_faces.h"

namespace {
// The most an option takes: a whole number as an int32_t holds it, a number as a double does.
constexpr long most = std::numeric_limits<int32_t>::max();
constexpr double largest = std::numeric_limits<double>::max();

void usage() {
    std::fprintf(stderr,
                 "usage: train_cascade --data DIR --out FILE [--checkpoint DIR [--resume]] [--seed N]\n"
                 "       [--positives N] [--negatives N] [--mining-budget N] [--tests N] [--tpr X] [--threads N] [--stages N]\n"
                 "       [--early-tpr X1,X2,...]   (stage k keeps Xk of its positives, later stages --tpr)\n"
                 "       [--early-tests N]         (tests per node in the stages --early-tpr names)\n"
                 "       [--late-positive-weight W] (after those stages positives weigh W times the negatives)\n"
                 "       [--late-shrinkage X]      (after those stages every tree's leaves are multiplied by X)\n"
                 "       [--min-window N] [--max-window N] [--low-contrast SHARE] [--glasses SHARE]\n"
                 "       [--photos DIR [--context N] [--context-roll DEG] [--context-shift X] [--context-size X]\n"
                 "        [--reference CASCADE [--hard-faces K]]] [--face-free DIR]\n"
                 "       [--frame-width W]\n"
                 "         (DIR of --data holds the face packs: lfw, caltech and utk crops and the negatives)\n"
                 "         (DIR of --photos holds Caltech_WebFaces/ and WebFaces_GroundThruth.txt; faces a finished\n"
                 "          --reference cascade finds in them away from the labels are never mined, and labelled\n"
                 "          faces it misses get K times their share of the windows in context; --face-free a\n"
                 "          folder of face-free pictures; --frame-width also mines every picture scaled to W wide)\n"
                 "       train_cascade --finalise IN --out FILE [--shift D] [--scale A]\n"
                 "         (raises the last threshold by D, then multiplies leaves and stage thresholds by A)\n");
}
}  // namespace

// Runs in order: parse options, optionally finalise a cascade and stop, load the crops, cut
// windows from whole photographs, render the positives, fill the negative pool, then train and
// write. Returns 2 for unusable arguments, 1 when a file cannot be read or written, and 0 on
// success. Every random draw made here derives from options.seed.
int main(int argc, char** argv) {
    std::string data, out, finalise;
    float shift = 0.0f, scale = 1.0f;
    TrainerOptions options;
    options.log = &std::cout;
    // Set before the options are parsed, so that the command line overrides these values.
    options.testsPerNode = 1024;
    options.negativeQuota = 30000;
    int64_t positiveCount = 30000;
    AugmentOptions augment;
    std::string photosDir, faceFreeDir;
    int64_t contextCount = 0;
    std::string referenceFile;  // a finished cascade that finds the faces the labels missed
    int32_t hardFaceWeight = 1;  // shares of windows in context for a face the reference misses
    double contextRoll = 5.0;  // degrees of roll jitter for windows in context
    // Centre and size jitter of windows in context, as shares of the side: the scan's centres are a tenth
    // of the side apart (0.07 on both axes reaches that diagonally) and its sizes 1.1 apart.
    double contextShift = 0.07, contextSize = 0.05;
    int32_t frameWidth = 0;
    for (ArgumentCursor c = argumentCursor(argc, argv); nextArgument(c);) {
        const std::string& a = c.name;
        std::string error;
        long whole = 0;
        double number = 0.0;
        bool ok = true;
        // Whole numbers and numbers land in `whole` and `number`, then in their option.
        auto count = [&](auto& option, long high = most) {
            // `ok` is assigned inside the condition, so the option keeps its default when the
            // value is refused. The default bound is the int32_t maximum, which keeps the cast
            // from wrapping a 32-bit option; options that may go higher pass their own bound.
            if ((ok = takeCount(c, whole, high, error)))
                option = static_cast<std::remove_reference_t<decltype(option)>>(whole);
        };
        // Unlike the helper above, this one takes 0, which for several options means the feature
        // is off, as with --context or --frame-width.
        auto wholeFromZero = [&](auto& option, long high = most) {
            if ((ok = takeWholeNumber(c, whole, 0, high, error)))
                option = static_cast<std::remove_reference_t<decltype(option)>>(whole);
        };
        auto real = [&](auto& option, double low, double high, const char* what) {
            if ((ok = takeNumber(c, number, low, high, what, error)))
                option = static_cast<std::remove_reference_t<decltype(option)>>(number);
        };
        if (a == "--data") ok = takeValue(c, data, error);
        else if (a == "--out") ok = takeValue(c, out, error);
        else if (a == "--checkpoint") ok = takeValue(c, options.checkpointDir, error);
        else if (a == "--resume") options.resume = ok = takeFlag(c, error);
        else if (a == "--seed") count(options.seed);
        else if (a == "--positives") wholeFromZero(positiveCount, std::numeric_limits<long>::max());  // 0: in context only
        else if (a == "--negatives") count(options.negativeQuota, std::numeric_limits<long>::max());
        else if (a == "--tests") count(options.testsPerNode);
        else if (a == "--mining-budget") real(options.miningBudget, 1.0, largest, "a number of windows from 1");
        else if (a == "--tpr") real(options.stageTruePositiveRate, 0.0, 1.0, "a rate from 0 to 1");
        else if (a == "--early-tpr") {
            // The list is read into a local vector first, so a refused one leaves the options
            // alone. Repeating the option extends the list: 0.99,0.98 followed by 0.97 describes
            // three early stages.
            std::vector<double> rates;
            if ((ok = takeNumberList(c, rates, 0.0, 1.0, "rates from 0 to 1", error)))
                options.earlyTruePositiveRates.insert(options.earlyTruePositiveRates.end(), rates.begin(), rates.end());
        }
        else if (a == "--early-tests") wholeFromZero(options.earlyTestsPerNode);
        else if (a == "--late-positive-weight") real(options.latePositiveWeight, 0.0, largest, "a weight above 0");
        else if (a == "--late-shrinkage") real(options.lateShrinkage, 0.0, 1.0, "a factor above 0, at most 1");
        else if (a == "--threads") count(options.threads);
        else if (a == "--stages") count(options.stopAfterStages);
        else if (a == "--finalise") ok = takeValue(c, finalise, error);
        else if (a == "--shift") real(shift, -largest, largest, "a number");
        else if (a == "--scale") real(scale, -largest, largest, "a number");
        else if (a == "--min-window") count(augment.minWindow);
        else if (a == "--photos") ok = takeValue(c, photosDir, error);
        else if (a == "--context") wholeFromZero(contextCount, std::numeric_limits<long>::max());
        else if (a == "--context-roll") real(contextRoll, 0.0, largest, "degrees from 0");
        else if (a == "--context-shift") real(contextShift, 0.0, largest, "a share of the side from 0");
        else if (a == "--context-size") real(contextSize, 0.0, largest, "a share of the side from 0");
        else if (a == "--face-free") ok = takeValue(c, faceFreeDir, error);
        else if (a == "--frame-width") wholeFromZero(frameWidth);
        else if (a == "--max-window") count(augment.maxWindow);
        else if (a == "--reference") ok = takeValue(c, referenceFile, error);
        else if (a == "--hard-faces") count(hardFaceWeight);
        else if (a == "--low-contrast") real(augment.lowContrastShare, 0.0, 1.0, "a share from 0 to 1");
        else if (a == "--glasses") real(augment.glassesShare, 0.0, 1.0, "a share from 0 to 1");
        else {
            usage();
            return 2;
        }
        // Every branch reports through `ok` and `error`, so one place prints the message. It runs
        // once per option, so the first bad one ends the program.
        if (!ok) {
            std::fprintf(stderr, "train_cascade: %s\n", error.c_str());
            return 2;
        }
    }
    // Checks that need the whole command line wait until here, since options come in any order.
    // The parser lets 0 through for the late weight and shrinkage, and this refuses it; writing
    // the tests as !(x > 0) also catches NaN. A hard-face weight above 1 needs a reference, as
    // only its detections tell which faces are missed.
    if (out.empty() || hardFaceWeight < 1 || (hardFaceWeight > 1 && referenceFile.empty()) ||
        !(options.latePositiveWeight > 0) || !(options.lateShrinkage > 0 && options.lateShrinkage <= 1)) {
        usage();
        return 2;
    }
    if (!finalise.empty()) {
        // Calibration for the score filter at detection: the merged score of a face is a sum of
        // window scores (sum minus last threshold), so both knobs move it.
        std::vector<uint8_t> cascade;
        if (!readFile(finalise, cascade) || cascade.size() < cascadeHeaderBytes) {
            std::fprintf(stderr, "cannot read %s\n", finalise.c_str());
            return 1;
        }
        const int32_t last = cascadeTreeCount(asCascade(cascade)) - 1;
        // The shift must come before the scaling, so the last threshold t ends as (t + D) * A.
        // With t = 1, D = 0.5 and A = 2 it becomes 3, and a window whose leaves summed to 4 now
        // sums to 8: its score goes from 4 - 1 = 3 to 8 - 3 = 5.
        setTreeThreshold(cascade, last, treeThreshold(cascade, last) + shift);
        scaleCascade(cascade, scale);
        return writeFile(out, cascade) ? 0 : 1;
    }
    // Tested after the finalising branch, which works on a finished cascade and needs no face
    // packs.
    if (data.empty()) {
        std::fprintf(stderr, "train_cascade: give --data DIR, the folder of the face packs\n");
        return 2;
    }
    std::vector<uint8_t> referenceBytes;
    // The bytes are later used directly as a FaceCascade, so their layout is checked against the
    // file's length first. Doing it here also reports a bad reference before the slow loading
    // starts.
    if (!referenceFile.empty() &&
        (!readFile(referenceFile, referenceBytes) ||
         !cascadeLayoutValid(asCascade(referenceBytes), referenceBytes.size()))) {
        std::fprintf(stderr, "cannot read a cascade from %s\n", referenceFile.c_str());
        return 1;
    }
    // An existing folder is fine, as the result is not looked at. mkdir makes just the last folder
    // of the path, so its parents must already exist.
    if (!options.checkpointDir.empty())
        mkdir(options.checkpointDir.c_str(), 0755);

    std::string error;
    FacePack pack;
    if (!loadFacePack(data, {"lfw", "caltech", "utk"}, pack, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Pointers into pack.records, so the pack must not gain records or be moved while this list is
    // in use.
    std::vector<const FaceRecord*> training;
    size_t heldOut = 0;
    size_t heldOutPhotos = 0;
    for (const auto& r : pack.records) {
        // The order of the tests decides the counts: a caltech crop that is in a held-out group
        // and also belongs to a held-out photo is counted once, under the group.
        if (isHeldOutGroup(r.source, r.group))
            ++heldOut;
        else if (r.source == "caltech" && photoShare(r.group) != PhotoShare::Training)
            ++heldOutPhotos;  // a crop of a whole picture kept for testing or calibration
        else if (boxCut(r) <= 3)  // crops whose valid area cuts deep into the face are left out
            training.push_back(&r);
    }
    // Positives walk through `training` from the front, so without a shuffle a run with fewer
    // windows than faces would take them from the first sources alone. With 20000 windows and
    // 30000 faces, the first 20000 after the shuffle are used.
    Rng shuffle(streamKey(options.seed, 0x706f73ull));
    for (size_t i = training.size() - 1; i > 0; --i)
        std::swap(training[i], training[static_cast<size_t>(shuffle.uniform() * (i + 1))]);

    // Whole photographs of the training share: windows around their faces, as the scan meets them,
    // and everything away from the faces as negatives.
    std::vector<AnnotatedPhoto> photos;
    // photos, photoImages, photoFaces and `found` below share one index per picture, so none of
    // them may be sorted or filtered alone.
    std::vector<GreyImage> photoImages;
    std::vector<std::vector<SquareBox>> photoFaces;  // labelled, then unlabelled ones the reference finds
    std::vector<ContextCrop> contexts;
    std::vector<size_t> contextOrder;  // which context each window in context is drawn from, cyclically
    size_t unlabelled = 0, hardFaces = 0;
    if (!photosDir.empty()) {
        std::vector<AnnotatedPhoto> all;
        if (!readWebFacesTruth(photosDir + "/WebFaces_GroundThruth.txt", all, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // The share is decided per picture, by the same photoShare test that left out the crops
        // above, so a photo kept for testing enters neither as a crop nor as a whole picture.
        for (auto& p : all)
            if (photoShare(p.stem) == PhotoShare::Training)
                photos.push_back(std::move(p));
        photoImages.resize(photos.size());
        // char and not bool: std::vector<bool> packs several flags into one byte, and threads
        // writing neighbouring flags would race.
        std::vector<char> loaded(photos.size(), 0);
        parallelFor(static_cast<int64_t>(photos.size()), options.threads, [&](int64_t i) {
            loaded[i] = loadGreyPicture(photosDir + "/Caltech_WebFaces/" + photos[i].stem + ".jpg", photoImages[i]);
        });
        // Failures are looked for after the parallel loop, in index order, so the picture named
        // does not depend on thread timing.
        for (size_t i = 0; i < photos.size(); ++i)
            if (!loaded[i]) {
                std::fprintf(stderr, "cannot read picture %s\n", photos[i].stem.c_str());
                return 1;
            }
        photoFaces.resize(photos.size());
        for (size_t i = 0; i < photos.size(); ++i)
            for (const FacePoints& f : photos[i].faces) {
                // The larger of the two boxes guards the face during mining; with sides 40 and 44
                // the one of 44 is kept. Every labelled face gets an entry, even one too small or
                // tilted to become a positive, so that photoFaces[i][j] belongs to
                // photos[i].faces[j].
                const SquareBox a = evaluationBox(f), b = packBox(f);
                photoFaces[i].push_back(a.side >= b.side ? a : b);
            }
        // Without a reference these lists stay empty. They are then not consulted, because the
        // weight check after parsing ties hard faces to a reference.
        std::vector<std::vector<SquareBox>> found(photos.size());
        if (!referenceBytes.empty()) {
            // What the reference finds at the default "Sensitivity", at both sizes the miner visits.
            const FaceCascade* reference = asCascade(referenceBytes);
            const float minScore = faceSearch(0.0f, 0.5f, frameWidth).scoreThreshold;
            parallelFor(static_cast<int64_t>(photos.size()), options.threads, [&](int64_t i) {
                found[i] = referenceDetections(reference, photoImages[i], frameWidth, minScore);
            });
        }
        std::vector<size_t> repeats;
        for (size_t i = 0; i < photos.size(); ++i) {
            for (size_t j = 0; j < photos[i].faces.size(); ++j) {
                const FacePoints& f = photos[i].faces[j];
                const SquareBox b = packBox(f);
                const GreyImage& image = photoImages[i];
                // Upright faces of a usable size, whole inside the picture.
                if (b.side < 16 || std::abs(rollDegrees(f)) > 12 || b.cx - 0.5f * b.side < 0 || b.cy - 0.5f * b.side < 0 ||
                    b.cx + 0.5f * b.side > image.cols || b.cy + 0.5f * b.side > image.rows)
                    continue;
                // contexts.size() is the index the face will get when it is pushed below, so this
                // line and the repeats must run before that push.
                contextOrder.push_back(contexts.size());
                if (hardFaceWeight > 1 && !faceDetected(photoFaces[i][j], found[i])) {
                    ++hardFaces;
                    // The face already has one entry in contextOrder, so K - 1 more make K shares.
                    repeats.insert(repeats.end(), hardFaceWeight - 1, contexts.size());
                }
                contexts.push_back(cutContext(image, b, 1.0f));
            }
            if (!referenceBytes.empty()) {
                // Kept out of mining like labelled faces.
                const std::vector<SquareBox> extra = unlabelledFaces(found[i], photoFaces[i]);
                unlabelled += extra.size();
                photoFaces[i].insert(photoFaces[i].end(), extra.begin(), extra.end());
            }
        }
        // After every face's own share, so that without hard faces the windows are drawn as they always were.
        contextOrder.insert(contextOrder.end(), repeats.begin(), repeats.end());
    }
    // Copied after parsing, so window sizes and the contrast and glasses shares also apply in
    // context; only roll, size and shift jitter differ.
    AugmentOptions inContext = augment;
    inContext.maxRotationDegrees = contextRoll;
    inContext.scaleJitter = contextSize;
    inContext.shiftJitter = contextShift;
    // Without a usable face, contextOrder is empty and the modulo below would divide by zero. This
    // also means --context has no effect without --photos.
    if (contexts.empty())
        contextCount = 0;

    // Crop windows fill the first positiveCount slots and windows in context the rest. The vector
    // has its full size before the threads start, so each writes to its own slot and nothing is
    // reallocated.
    std::vector<PositiveWindow> positives(positiveCount + contextCount);
    parallelFor(positiveCount, options.threads, [&](int64_t i) {
        // The key is made from the seed and the window's number, not from the thread, so the
        // thread count does not change which random stream a window gets.
        positives[i] = renderPositive(faceCropOf(*training[i % training.size()]),
                                      streamKey(options.seed, 0x617567ull, static_cast<uint64_t>(i)), augment);
    });
    parallelFor(contextCount, options.threads, [&](int64_t i) {
        // Windows go round contextOrder: with five entries, window 7 uses entry 2. The constant in
        // the key differs from the one for crops, so equal window numbers do not share a key.
        positives[positiveCount + i] = renderPositive(contexts[contextOrder[i % contextOrder.size()]].view(),
                                                      streamKey(options.seed, 0x636f6eull, static_cast<uint64_t>(i)),
                                                      inContext);
    });
    std::vector<Sample> positiveSamples;
    for (const auto& p : positives)
        positiveSamples.push_back(sampleOf(p));

    std::vector<NegativeImage> negatives;
    if (!loadNegativeImages(data, negatives, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    NegativePool pool;
    pool.frameWidth = frameWidth;
    for (size_t i = 0; i < photos.size(); ++i) {  // annotated pictures first: their faces index alongside
        // pool.faces gets entries here alone, so a face-free picture pushed before this loop would
        // be paired with another picture's faces. The moves empty photoFaces and photoImages,
        // which must not be read afterwards.
        pool.faces.push_back(std::move(photoFaces[i]));
        pool.images.push_back(std::move(photoImages[i]));
    }
    size_t faceFreeUsed = 0, faceFreeHeldOut = 0;
    if (!faceFreeDir.empty()) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(faceFreeDir))
            files.push_back(entry.path().filename().string());
        // A directory is listed in no particular order; sorting gives the pool the same picture
        // order on every machine.
        std::sort(files.begin(), files.end());
        std::vector<std::string> used;
        for (const auto& f : files) {
            // Shares are decided by file name without its extension, through the same function as
            // for the annotated photos.
            if (photoShare(pictureStem(f)) != PhotoShare::Training) {
                ++faceFreeHeldOut;
                continue;
            }
            used.push_back(f);
        }
        std::vector<GreyImage> images(used.size());
        std::vector<char> loaded(used.size(), 0);
        parallelFor(static_cast<int64_t>(used.size()), options.threads,
                    [&](int64_t i) { loaded[i] = loadGreyPicture(faceFreeDir + "/" + used[i], images[i]); });
        for (size_t i = 0; i < used.size(); ++i) {
            // Every entry of the folder in the training share has to load, so a subfolder or text
            // file there ends the run.
            if (!loaded[i]) {
                std::fprintf(stderr, "cannot read %s/%s\n", faceFreeDir.c_str(), used[i].c_str());
                return 1;
            }
            pool.images.push_back(std::move(images[i]));
        }
        faceFreeUsed = used.size();
    }
    size_t negHeldOut = 0;
    // The images are moved out, leaving `negatives` with empty pictures; the held-out ones are
    // only counted.
    for (auto& n : negatives) {
        if (isHeldOutNegative(n.index))
            ++negHeldOut;
        else
            pool.images.push_back(std::move(n.image));
    }
    // Crops dropped because the valid area cuts too deep have no figure of their own: they are the
    // records minus the three other counts.
    std::printf("faces: %zu records, %zu held out by group, %zu crops of held-out photos left out, %zu used, "
                "%lld augmented windows\n",
                pack.records.size(), heldOut, heldOutPhotos, training.size(), static_cast<long long>(positiveCount));
    std::printf("whole photos: %zu of the training share, %zu faces in context, %lld windows around them\n",
                photos.size(), contexts.size(), static_cast<long long>(contextCount));
    if (!referenceBytes.empty())
        std::printf("unlabelled faces kept out of mining: %zu (found by %s)\n", unlabelled, referenceFile.c_str());
    if (hardFaceWeight > 1)
        std::printf("faces in context the reference misses: %zu, each drawn %d times as often\n", hardFaces,
                    hardFaceWeight);
    std::printf("extra face-free pictures: %zu used, %zu held out; frame width %d\n", faceFreeUsed, faceFreeHeldOut,
                frameWidth);
    std::printf("pool pictures: %zu in all (x%d variants, %lld scan windows); pack's face-free pictures held out: %zu\n",
                pool.images.size(),
                pool.variantsPerImage(), static_cast<long long>(poolWindowCount(pool, options.scan)), negHeldOut);
    std::printf("seed %llu, %d tests per node, stage TPR %.4f after %zu early stages, %lld negatives per stage, %d threads\n",
                static_cast<unsigned long long>(options.seed), options.testsPerNode, options.stageTruePositiveRate,
                options.earlyTruePositiveRates.size(),
                static_cast<long long>(options.negativeQuota), options.threads);
    if (options.earlyTestsPerNode > 0)
        std::printf("%d tests per node in the early stages\n", options.earlyTestsPerNode);
    if (options.latePositiveWeight != 1.0)
        std::printf("positives weigh %.2f times the negatives after the early stages\n", options.latePositiveWeight);
    if (options.lateShrinkage != 1.0)
        std::printf("leaves multiplied by %.2f after the early stages\n", options.lateShrinkage);
    // Output sent to a file is buffered, so without the flush the settings might not appear until
    // long after training has begun.
    std::fflush(stdout);

    // The cascade is held in memory and written once training returns; progress meanwhile goes to
    // std::cout through options.log.
    const std::vector<uint8_t> cascade = trainCascade(positiveSamples, pool, options);
    if (!writeFile(out, cascade)) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s: %zu bytes\n", out.c_str(), cascade.size());
    return 0;
}
