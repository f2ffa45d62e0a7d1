// compare_pictures: the difference between pairs of pictures of the same size, per pair and over
// all of them: the largest channel difference, the mean absolute channel difference and the share
// of pixels where some channel differs by more than a tolerance. Exit 1 when a pair differs in
// size or the share of differing pixels of any pair exceeds the limit.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/common/argument_cursor.h"
#include "tools/common/image_io.h"

namespace {

const char* const kUsage =
    "usage: compare_pictures [--tolerance N] [--max-share S] A1 B1 [A2 B2 ...]\n"
    "Compares each picture A with its B. A pixel differs when a channel differs by more than N\n"
    "(default 2); the comparison fails when more than the share S (default 0.001) of a pair's pixels\n"
    "differ, or the sizes differ.\n";

// Figures of one pair, or of all pairs once main has added them up. Sums and counts are kept
// instead of averages, so larger pictures weigh more in the total.
struct Difference {
    int largest = 0;
    double sum = 0.0;
    // Four for each pixel: alpha counts in the mean like the colours.
    long channels = 0;
    long pixels = 0;
    long differing = 0;
};

// Both pictures must have the same size, as b is read at a's indices; main checks this before the
// call.
Difference compare(const imageio::Image& a, const imageio::Image& b, int tolerance) {
    Difference d;
    for (size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
        // The worst channel decides for the whole pixel. With tolerance 2, differences of 3, 0, 5
        // and 0 add 8 to the sum but count as one differing pixel.
        int worst = 0;
        for (size_t c = 0; c < 4; ++c) {
            const int delta = std::abs(static_cast<int>(a.rgba[i + c]) - static_cast<int>(b.rgba[i + c]));
            worst = std::max(worst, delta);
            d.sum += delta;
        }
        d.largest = std::max(d.largest, worst);
        d.channels += 4;
        d.pixels += 1;
        d.differing += worst > tolerance ? 1 : 0;
    }
    return d;
}

// The zero cases matter for the total, which stays empty when every pair differs in size.
void print(const char* label, const Difference& d) {
    std::printf("%s: largest %d, mean %.4f, differing pixels %ld of %ld (%.4f%%)\n", label, d.largest,
                d.channels ? d.sum / d.channels : 0.0, d.differing, d.pixels,
                d.pixels ? 100.0 * d.differing / d.pixels : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    long tolerance = 2;
    double maxShare = 0.001;
    std::vector<std::string> files;
    for (ArgumentCursor c = argumentCursor(argc, argv); nextArgument(c);) {
        const std::string& a = c.name;
        std::string error;
        bool ok = true;
        if (a == "--tolerance")
            ok = takeWholeNumber(c, tolerance, 0, 255, error);
        else if (a == "--max-share")
            ok = takeNumber(c, maxShare, 0.0, 1.0, "a share from 0 to 1", error);
        else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else
            files.push_back(a);
        if (!ok) {
            std::fprintf(stderr, "compare_pictures: %s\n", error.c_str());
            // 2 stands for a wrong command line, 1 for pictures that differ or cannot be read.
            return 2;
        }
    }
    // Files are paired by position, so an odd number would leave one without a partner.
    if (files.empty() || files.size() % 2 != 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Difference total;
    bool ok = true;
    for (size_t i = 0; i < files.size(); i += 2) {
        // load leaves an EXIF turn unapplied, so JPEGs are compared as stored.
        imageio::Image a, b;
        std::string error;
        // The second picture is not tried after the first fails, so `error` tells of the one that
        // failed. An unreadable picture ends the run, whereas a difference in size lets the
        // remaining pairs be compared.
        if (!imageio::load(files[i], a, error) || !imageio::load(files[i + 1], b, error)) {
            std::fprintf(stderr, "compare_pictures: %s\n", error.c_str());
            return 1;
        }
        const std::string label = files[i] + " / " + files[i + 1];
        if (a.width != b.width || a.height != b.height) {
            std::printf("%s: %dx%d against %dx%d\n", label.c_str(), a.width, a.height, b.width, b.height);
            // A pair of unequal sizes fails the run but adds nothing to the total.
            ok = false;
            continue;
        }
        const Difference d = compare(a, b, static_cast<int>(tolerance));
        print(label.c_str(), d);
        // Each pair is held to the limit by itself, so a good total cannot hide a bad pair. For
        // 1920x1080 and the default share the limit is 2073.6: 2073 differing pixels pass and 2074
        // fail.
        ok = ok && d.differing <= maxShare * d.pixels;
        total.largest = std::max(total.largest, d.largest);
        total.sum += d.sum;
        total.channels += d.channels;
        total.pixels += d.pixels;
        total.differing += d.differing;
    }
    print("all pairs", total);
    return ok ? 0 : 1;
}
