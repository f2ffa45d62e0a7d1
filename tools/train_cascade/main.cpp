// Trains the built-in face cascade from the face pack; see docs/cascade-training.md.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/stat.h>

#include "augment.h"
#include "boost_trainer.h"
#include "cascade_bytes.h"
#include "detect/face_cascade.h"
#include "face_data.h"
#include "parallel.h"
#include "random.h"

namespace {
void usage() {
    std::fprintf(stderr,
                 "usage: train_cascade --out FILE [--data DIR] [--checkpoint DIR [--resume]] [--seed N]\n"
                 "       [--positives N] [--negatives N] [--mining-budget N] [--tests N] [--tpr X] [--threads N] [--stages N]\n"
                 "       [--min-window N] [--max-window N]\n"
                 "       train_cascade --finalise IN --out FILE [--shift D] [--scale A]\n"
                 "         (raises the last threshold by D, then multiplies leaves and stage thresholds by A)\n");
}
}  // namespace

int main(int argc, char** argv) {
    std::string data = "/work/shared/facedata", out, finalise;
    float shift = 0.0f, scale = 1.0f;
    TrainerOptions options;
    options.log = &std::cout;
    options.testsPerNode = 1024;
    options.negativeQuota = 30000;
    int64_t positiveCount = 30000;
    AugmentOptions augment;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--data") data = value();
        else if (a == "--out") out = value();
        else if (a == "--checkpoint") options.checkpointDir = value();
        else if (a == "--resume") options.resume = true;
        else if (a == "--seed") options.seed = std::strtoull(value(), nullptr, 10);
        else if (a == "--positives") positiveCount = std::atoll(value());
        else if (a == "--negatives") options.negativeQuota = std::atoll(value());
        else if (a == "--tests") options.testsPerNode = std::atoi(value());
        else if (a == "--mining-budget") options.miningBudget = std::atof(value());
        else if (a == "--tpr") options.stageTruePositiveRate = std::atof(value());
        else if (a == "--threads") options.threads = std::atoi(value());
        else if (a == "--stages") options.stopAfterStages = std::atoi(value());
        else if (a == "--finalise") finalise = value();
        else if (a == "--shift") shift = static_cast<float>(std::atof(value()));
        else if (a == "--scale") scale = static_cast<float>(std::atof(value()));
        else if (a == "--min-window") augment.minWindow = std::atoi(value());
        else if (a == "--max-window") augment.maxWindow = std::atoi(value());
        else {
            usage();
            return 2;
        }
    }
    if (out.empty()) {
        usage();
        return 2;
    }
    if (!finalise.empty()) {
        // Calibration for the score filter at detection: the merged score of a face is a sum of
        // window scores (sum minus last threshold), so both knobs move it.
        std::vector<uint8_t> cascade;
        if (!readFile(finalise, cascade) || cascade.size() < 16) {
            std::fprintf(stderr, "cannot read %s\n", finalise.c_str());
            return 1;
        }
        const int32_t last = cascadeTreeCount(asCascade(cascade)) - 1;
        setTreeThreshold(cascade, last, treeThreshold(cascade, last) + shift);
        scaleCascade(cascade, scale);
        return writeFile(out, cascade) ? 0 : 1;
    }
    if (!options.checkpointDir.empty())
        mkdir(options.checkpointDir.c_str(), 0755);

    std::string error;
    FacePack pack;
    if (!loadFacePack(data, {"lfw", "caltech", "utk"}, pack, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<const FaceRecord*> training;
    size_t heldOut = 0;
    for (const auto& r : pack.records) {
        if (isHeldOutGroup(r.source, r.group))
            ++heldOut;
        else if (boxCut(r) <= 3)  // crops whose valid area cuts deep into the face are left out
            training.push_back(&r);
    }
    Rng shuffle(streamKey(options.seed, 0x706f73ull));
    for (size_t i = training.size() - 1; i > 0; --i)
        std::swap(training[i], training[static_cast<size_t>(shuffle.uniform() * (i + 1))]);

    std::vector<PositiveWindow> positives(positiveCount);
    parallelFor(positiveCount, options.threads, [&](int64_t i) {
        positives[i] = renderPositive(faceCropOf(*training[i % training.size()]),
                                      streamKey(options.seed, 0x617567ull, static_cast<uint64_t>(i)), augment);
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
    size_t negHeldOut = 0;
    for (auto& n : negatives) {
        if (isHeldOutNegative(n.index))
            ++negHeldOut;
        else
            pool.images.push_back(std::move(n.image));
    }
    std::printf("faces: %zu records, %zu held out by group, %zu used, %lld augmented windows\n", pack.records.size(),
                heldOut, training.size(), static_cast<long long>(positiveCount));
    std::printf("face-free pictures: %zu used (x%d variants, %lld scan windows), %zu held out\n", pool.images.size(),
                pool.variantsPerImage(), static_cast<long long>(poolWindowCount(pool, options.scan)), negHeldOut);
    std::printf("seed %llu, %d tests per node, stage TPR %.4f, %lld negatives per stage, %d threads\n",
                static_cast<unsigned long long>(options.seed), options.testsPerNode, options.stageTruePositiveRate,
                static_cast<long long>(options.negativeQuota), options.threads);
    std::fflush(stdout);

    const std::vector<uint8_t> cascade = trainCascade(positiveSamples, pool, options);
    if (!writeFile(out, cascade)) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s: %zu bytes\n", out.c_str(), cascade.size());
    return 0;
}
