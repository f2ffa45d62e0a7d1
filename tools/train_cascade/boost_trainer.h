// Trains a cascade stage by stage: boosted regression trees on weighted windows, a rejection threshold
// at the end of every stage for a target true-positive rate, and fresh negatives mined after each stage.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "negative_mining.h"
#include "sample.h"
#include "tree_fit.h"

struct TrainerOptions {
    uint64_t seed = 1;
    std::vector<int32_t> stageEnds{1,   2,   3,   4,   6,   9,   13,  18,  28,  48,  68,  88,
                                   108, 128, 148, 178, 208, 238, 268, 308, 348, 388, 428, 468};
    int32_t depth = 6;
    int32_t testsPerNode = 1024;
    double stageTruePositiveRate = 0.995;  // of the positives alive when the stage starts
    // The first stages, which every window meets, may use their own rate: there rejecting more
    // background buys speed, later it would only cost faces.
    std::vector<double> earlyTruePositiveRates;  // for stages 1, 2, ...; the rest use the rate above
    // Tests per node in those early stages (0: testsPerNode). Their few trees decide most windows,
    // so a better split there is cheap to search for and pays on every frame.
    int32_t earlyTestsPerNode = 0;
    // In the later stages the positives' weights sum to this many times the negatives' (1: balanced),
    // so the trees spend more of their splits on the faces the stage thresholds are set by.
    double latePositiveWeight = 1.0;
    // In the later stages every tree's leaves are multiplied by this (1: none): smaller steps make
    // the many late trees share the fit instead of the first few of each stage taking it all.
    double lateShrinkage = 1.0;
    int64_t negativeQuota = 20000;         // negatives trained on per stage
    double miningBudget = 4e8;             // most pool windows tried when mining for one stage
    ScanSettings scan;
    int threads = 2;
    std::string checkpointDir;   // empty: no checkpoints
    bool resume = false;         // continue from the checkpoint in checkpointDir
    int32_t stopAfterStages = -1;  // stop once this many stages exist (for interrupted runs)
    std::ostream* log = nullptr;
};

// Runs the cascade on one window exactly as the detector does; returns whether it survives every
// tree and the running sum it reached.
bool cascadeAccepts(const std::vector<uint8_t>& cascade, const Sample& s, float& sum);

// Returns the cascade bytes; positives are caller-owned windows.
std::vector<uint8_t> trainCascade(const std::vector<Sample>& positives, const NegativePool& pool,
                                  const TrainerOptions& options);
