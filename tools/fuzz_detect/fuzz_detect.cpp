// Feeds cascades of valid shape (depth 1 to 6, a few trees, or a few hundred so that windows run
// past the trees whose offsets the fast scan tables) and random images to the detection code.
// Any sanitizer report, and any difference between the fast and the window-by-window scan, is a
// crash.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "detect/bodies.h"
#include "detect/cascade_bytes.h"
#include "detect/face_cascade.h"
#include "detect/scan.h"

namespace {

// Aborting makes libFuzzer treat the input as a crash and keep it for replay.
void fail(const char* what) {
    std::fprintf(stderr, "fuzz_detect: %s\n", what);
    std::abort();
}

float consumeValue(FuzzedDataProvider& in) {
    // Mostly small sums on a 1/64 grid; now and then any bit pattern, NaN and infinities included.
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
        // Copying the bits, rather than converting the number, is what lets NaN, infinities and
        // denormals through.
        const uint32_t bits = in.ConsumeIntegral<uint32_t>();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    // The range is -2 to 127 / 64, about 1.98. Steps of 1/64 are exact in a float, so small sums
    // carry no rounding.
    return static_cast<float>(in.ConsumeIntegralInRange<int>(-128, 127)) / 64.0f;
}

// Builds the header, then for each tree its node bytes, 2^depth leaf values and one threshold. The
// counts and sizes in the header match the buffer, so the contents vary while the shape stays
// valid.
std::vector<uint8_t> consumeCascade(FuzzedDataProvider& in) {
    const int32_t depth = in.ConsumeIntegralInRange<int32_t>(1, 6);
    // One input in eight gets the long form with 250 to 300 trees; the rest have 0 to 4, and 0
    // covers a cascade without trees.
    const bool many = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    const int32_t treeCount =
        many ? in.ConsumeIntegralInRange<int32_t>(250, 300) : in.ConsumeIntegralInRange<int32_t>(0, 4);
    const int32_t header[4] = {cascadeVersion, 0, depth, treeCount};
    static_assert(sizeof header == cascadeHeaderBytes);
    const size_t treeBytes = cascadeTreeBytes(depth);
    std::vector<uint8_t> cascade(cascadeBytes(depth, static_cast<size_t>(treeCount)));
    std::memcpy(cascade.data(), header, cascadeHeaderBytes);
    // Long cascades come from a generator seeded by the input, short ones from the input itself.
    std::mt19937 rng(in.ConsumeIntegral<uint32_t>());
    for (int32_t t = 0; t < treeCount; ++t) {
        uint8_t* tree = cascade.data() + cascadeHeaderBytes + t * treeBytes;
        const auto nodeBytes = static_cast<int32_t>(cascadeNodeBytes(depth));
        for (int32_t i = 0; i < nodeBytes; ++i)
            tree[i] = many ? static_cast<uint8_t>(rng()) : in.ConsumeIntegral<uint8_t>();
        // Runs one step past the leaves: at depth 2, j = 0 to 3 are leaves and j = 4 is the
        // threshold stored right after them.
        for (int32_t j = 0; j <= (1 << depth); ++j) {
            // Generated leaves lie between -60 / 64 and 99 / 64 and average about 0.3.
            float v = many ? static_cast<float>(static_cast<int>(rng() % 160) - 60) / 64.0f : consumeValue(in);
            // In long cascades the threshold rises by 0.2 a tree from -2, slower than the average
            // leaf sum, so that sum tends to stay above it. In short ones it is a drawn value
            // lowered by 1.
            if (j == (1 << depth))
                v = many ? static_cast<float>(t) * 0.2f - 2.0f : v - 1.0f;  // threshold
            std::memcpy(tree + nodeBytes + 4 * j, &v, 4);
        }
    }
    return cascade;
}

// Any two NaNs count as equal, whatever their payload. Other values must match bit for bit, so 0
// and -0 differ.
bool sameFloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, 4) == 0;
}

// Runs both scans with the same arguments and requires the same candidates in the same order, then
// clusters the result.
void checkScans(FuzzedDataProvider& in, const FaceCascade* cascade, const std::vector<uint8_t>& pixels,
                int32_t rows, int32_t cols, int32_t stride) {
    // Sizes start between 1 and 24 in quarter steps.
    const float minSize = static_cast<float>(in.ConsumeIntegralInRange<int>(4, 96)) / 4.0f;
    // The maximum runs from 5 below the minimum to 60 above it, so empty size ranges are tried as
    // well.
    const float maxSize = minSize + static_cast<float>(in.ConsumeIntegralInRange<int>(-20, 240)) / 4.0f;
    // Between 1.1 and 2.0; staying above 1 makes each scale step grow the window.
    const float scaleFactor = 1.1f + static_cast<float>(in.ConsumeIntegralInRange<int>(0, 90)) / 100.0f;
    const float strideFactor = static_cast<float>(in.ConsumeIntegralInRange<int>(1, 50)) / 100.0f;
    const int32_t capacity = in.ConsumeIntegralInRange<int32_t>(0, 300);

    // The extra element keeps the buffers non-empty when the capacity is 0.
    std::vector<FaceCandidate> fast(capacity + 1), plain(capacity + 1);
    const int32_t fastCount = scanForFaces(fast.data(), capacity, cascade, pixels.data(), rows, cols, stride,
                                           scaleFactor, strideFactor, minSize, maxSize);
    const int32_t plainCount = scanForFacesReference(plain.data(), capacity, cascade, pixels.data(), rows, cols,
                                                     stride, scaleFactor, strideFactor, minSize, maxSize);
    if (fastCount != plainCount || fastCount < 0 || fastCount > capacity)
        fail("scan counts differ");
    for (int32_t i = 0; i < fastCount; ++i) {
        if (!sameFloat(fast[i].row, plain[i].row) || !sameFloat(fast[i].col, plain[i].col) ||
            !sameFloat(fast[i].size, plain[i].size) || !sameFloat(fast[i].score, plain[i].score))
            fail("scan candidates differ");
    }

    // Clustering takes the list the fast scan filled. Candidates must give at least one group and
    // no more groups than candidates; an empty list must give 0.
    const int32_t groups = clusterCandidates(fast.data(), fastCount);
    if (groups < 0 || groups > fastCount || (fastCount > 0 && groups == 0))
        fail("bad group count");
}

// Evaluates single windows the scans may not visit, such as those reaching past the image or
// larger than it.
void checkWindows(FuzzedDataProvider& in, const FaceCascade* cascade, const std::vector<uint8_t>& pixels,
                  int32_t rows, int32_t cols, int32_t stride) {
    const int32_t probes = in.ConsumeIntegralInRange<int32_t>(0, 16);
    for (int32_t i = 0; i < probes; ++i) {
        // Positions go up to 8 pixels outside the image on each side.
        const int32_t row = in.ConsumeIntegralInRange<int32_t>(-8, rows + 8);
        const int32_t col = in.ConsumeIntegralInRange<int32_t>(-8, cols + 8);
        // Size 0 is included, and a 48-pixel side allows up to 2 * 48 + 4 = 100.
        const int32_t size = in.ConsumeIntegralInRange<int32_t>(0, 2 * std::max(rows, cols) + 4);
        float score = 42.0f;
        const int result = evaluateWindow(cascade, &score, row, col, size, pixels.data(), rows, cols, stride);
        if (result != 1 && result != -1)
            fail("evaluateWindow returned neither 1 nor -1");
    }
}

// Checks body boxes built from random faces and a random alpha matte: each must be of the body
// kind and lie inside the unit frame.
void checkBodies(FuzzedDataProvider& in) {
    const int32_t w = in.ConsumeIntegralInRange<int32_t>(16, 96);
    const int32_t h = in.ConsumeIntegralInRange<int32_t>(16, 96);
    // Starts fully transparent; the colour bytes stay 0 and just alpha is painted below.
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
    // Blocks of alpha so that regions of all shapes appear.
    const int32_t blocks = in.ConsumeIntegralInRange<int32_t>(0, 24);
    for (int32_t b = 0; b < blocks; ++b) {
        const int32_t x0 = in.ConsumeIntegralInRange<int32_t>(0, w - 1), y0 = in.ConsumeIntegralInRange<int32_t>(0, h - 1);
        // The far corner is drawn from the near one onward, so a block covers at least one pixel.
        // Later blocks overwrite earlier ones where they overlap.
        const int32_t x1 = in.ConsumeIntegralInRange<int32_t>(x0, w - 1), y1 = in.ConsumeIntegralInRange<int32_t>(y0, h - 1);
        const uint8_t alpha = in.ConsumeIntegral<uint8_t>();
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                rgba[(static_cast<size_t>(y) * w + x) * 4 + 3] = alpha;
    }
    std::vector<Detection> faces;
    const int32_t faceCount = in.ConsumeIntegralInRange<int32_t>(0, 4);
    for (int32_t f = 0; f < faceCount; ++f) {
        // Faces may hang over the edges: x = 1 with a side of 0.8 reaches 1.8, which the bodies
        // must not do.
        const float x = in.ConsumeFloatingPointInRange<float>(-0.2f, 1.0f);
        const float y = in.ConsumeFloatingPointInRange<float>(-0.2f, 1.0f);
        const float side = in.ConsumeFloatingPointInRange<float>(0.01f, 0.8f);
        faces.push_back(Detection{x, y, side, side, Face});
    }
    std::vector<Detection> bodies;
    // Both calls work on the same list, so the check below covers the bodies from faces and from
    // the matte together.
    bodiesFromFaces(faces, bodies);
    findMatteBodies(rgba.data(), w, h, faces, bodies);
    for (const Detection& body : bodies) {
        // The small excess over 1 allows for float rounding in the sum of position and size.
        if (body.kind != Body || body.x < 0.0f || body.y < 0.0f || body.x + body.w > 1.0001f ||
            body.y + body.h > 1.0001f)
            fail("body outside the frame");
    }
}

}  // namespace

// All choices come from the input in a fixed order, so a saved input replays the same run. Adding
// or moving a draw changes what existing inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::vector<uint8_t> cascadeBytes = consumeCascade(in);
    // The cascade is a view into the byte vector, which must therefore outlive the checks below.
    const auto* cascade = reinterpret_cast<const FaceCascade*>(cascadeBytes.data());

    const int32_t rows = in.ConsumeIntegralInRange<int32_t>(1, 48);
    const int32_t cols = in.ConsumeIntegralInRange<int32_t>(1, 48);
    // Up to 8 padding bytes a row bring out code that confuses the stride with the width.
    const int32_t stride = cols + in.ConsumeIntegralInRange<int32_t>(0, 8);
    std::vector<uint8_t> pixels(static_cast<size_t>(rows) * stride);
    const uint8_t pattern = in.ConsumeIntegral<uint8_t>();
    // Returns fewer bytes when the input runs short. The remaining pixels get a repeating ramp:
    // pattern 3 gives pixel 100 the value 300 - 256 = 44.
    const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i < bytes.size() ? bytes[i] : static_cast<uint8_t>(pattern * i);

    checkWindows(in, cascade, pixels, rows, cols, stride);
    checkScans(in, cascade, pixels, rows, cols, stride);
    checkBodies(in);
    return 0;
}
