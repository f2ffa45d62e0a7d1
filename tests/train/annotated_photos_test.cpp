#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "annotated_photos.h"
#include "cascade_bytes.h"
#include "negative_mining.h"
#include "picture_resize.h"
#include "synthetic_data.h"

TEST(AnnotatedPhotos, BoxRulesReproduceThePublishedBoxes) {
    // A WebFaces face (pic00035, first line of the ground truth) whose box the annotated set lists as
    // 38, 60, 29 x 29 after rounding.
    const SquareBox a = evaluationBox(FacePoints{47.00850f, 67.74177f, 60.45947f, 69.10389f, 51.43540f, 81.19274f});
    EXPECT_NEAR(a.cx - 0.5f * a.side, 38.0f, 0.5f);
    EXPECT_NEAR(a.cy - 0.5f * a.side, 60.0f, 0.5f);
    EXPECT_NEAR(a.side, 29.0f, 0.5f);

    // The face pack's first Caltech record: its hand-clicked points, in crop coordinates, lie around
    // the crop's box, centre (48, 48), side 36.
    const SquareBox b = packBox(FacePoints{41.19f, 39.24f, 56.03f, 39.24f, 48.35f, 57.57f});
    EXPECT_NEAR(b.cx, 48.0f, 0.05f);
    EXPECT_NEAR(b.cy, 48.0f, 0.05f);
    EXPECT_NEAR(b.side, 36.0f, 0.05f);
    EXPECT_NEAR(rollDegrees(FacePoints{0, 0, 10, 10, 5, 10}), 45.0f, 1e-4f);
}

TEST(AnnotatedPhotos, EveryNameOfAPictureFallsInOneShare) {
    // The whole picture, its copy in the annotated set and the pack's crops (grouped by picture) must
    // land on the same side of the split.
    int counts[3] = {0, 0, 0};
    for (int i = 1; i <= 7092; ++i) {
        char stem[16];
        std::snprintf(stem, sizeof stem, "pic%05d", i);
        const PhotoShare share = photoShare(stem);
        for (const std::string& name : {std::string("Caltech_WebFaces/") + stem + ".jpg",
                                       std::string("webfaces__") + stem + ".pgm", std::string(stem)}) {
            ASSERT_EQ(pictureStem(name), stem);
            ASSERT_EQ(photoShare(pictureStem(name)), share);
        }
        ++counts[static_cast<int>(share)];
    }
    // About one in ten for testing and one in ten for calibration.
    EXPECT_NEAR(counts[static_cast<int>(PhotoShare::Test)] / 7092.0, 0.1, 0.015);
    EXPECT_NEAR(counts[static_cast<int>(PhotoShare::Calibration)] / 7092.0, 0.1, 0.015);
    EXPECT_EQ(pictureStem("negatives/sonots_00001.pgm"), "sonots_00001");
}

TEST(AnnotatedPhotos, ContextCropsKeepPictureAndValidAreaApart) {
    GreyImage picture = syntheticTexture(3, 50, 70);
    struct Case {
        SquareBox box;
    };
    // Inside, at the top-left corner, at the bottom-right corner, and larger than the picture.
    for (const Case& k : {Case{{35, 25, 10}}, Case{{4, 5, 12}}, Case{{66, 47, 9}}, Case{{35, 25, 60}}}) {
        const ContextCrop crop = cutContext(picture, k.box, 1.0f);
        const int32_t left = static_cast<int32_t>(std::lround(k.box.cx - crop.box.cx));
        const int32_t top = static_cast<int32_t>(std::lround(k.box.cy - crop.box.cy));
        EXPECT_FLOAT_EQ(crop.box.cx + left, k.box.cx);
        EXPECT_FLOAT_EQ(crop.box.side, k.box.side);
        for (int32_t r = 0; r < crop.side; ++r)
            for (int32_t c = 0; c < crop.side; ++c) {
                const bool inPicture = top + r >= 0 && top + r < picture.rows && left + c >= 0 && left + c < picture.cols;
                const bool valid = r >= crop.validTop && r < crop.validBottom && c >= crop.validLeft && c < crop.validRight;
                ASSERT_EQ(valid, inPicture) << r << "," << c;
                if (valid) {
                    ASSERT_EQ(crop.pixels[r * crop.side + c], picture.pixels[(top + r) * picture.cols + left + c]);
                }
            }
    }
}

TEST(NegativeMining, LabelledFacesFollowEveryVariant) {
    // A dark picture with one bright pixel, labelled as a (tiny) face there: in every orientation,
    // gamma and size the mapped face centre must sit on the bright pixel.
    NegativePool pool;
    pool.frameWidth = 90;
    GreyImage image;
    image.rows = 20;
    image.cols = 30;
    image.pixels.assign(600, 0);
    image.pixels[6 * 30 + 21] = 255;
    pool.images.push_back(image);
    pool.faces.push_back({SquareBox{21.5f, 6.5f, 4.0f}});
    for (int64_t v = 0; v < pool.variantCount(); ++v) {
        const GreyImage variant = makeVariant(pool, v);
        size_t brightest = 0;
        for (size_t i = 0; i < variant.pixels.size(); ++i)
            if (variant.pixels[i] > variant.pixels[brightest])
                brightest = i;
        const auto faces = variantFaces(pool, v);
        ASSERT_EQ(faces.size(), 1u);
        const float tolerance = v % pool.variantsPerImage() >= 8 * static_cast<int64_t>(pool.gammas.size()) ? 1.6f : 0.01f;
        EXPECT_NEAR(faces[0].cx, static_cast<float>(brightest % variant.cols) + 0.5f, tolerance) << "variant " << v;
        EXPECT_NEAR(faces[0].cy, static_cast<float>(brightest / variant.cols) + 0.5f, tolerance) << "variant " << v;
        EXPECT_FLOAT_EQ(faces[0].side, v % pool.variantsPerImage() >= 24 ? 12.0f : 4.0f);
    }
}

TEST(NegativeMining, NeverMinesNearALabelledFace) {
    NegativePool pool;
    pool.gammas = {1.0f};
    pool.frameWidth = 120;
    pool.images.push_back(syntheticTexture(5, 64, 80));
    pool.images.push_back(syntheticTexture(6, 64, 80));  // face-free
    pool.faces.push_back({SquareBox{30, 25, 16}, SquareBox{64, 44, 20}});
    EXPECT_TRUE(nearLabelledFace(pool.faces[0], 25, 30, 16));   // on the face
    EXPECT_TRUE(nearLabelledFace(pool.faces[0], 25, 48, 16));   // beside it, overlapping its surroundings
    EXPECT_FALSE(nearLabelledFace(pool.faces[0], 5, 60, 14));   // clear of both faces
    EXPECT_FALSE(nearLabelledFace(pool.faces[0], 32, 40, 60));  // far larger than the face

    // An empty cascade accepts every window, so mining returns every allowed window it tries.
    const std::vector<uint8_t> cascade = emptyCascade(6);
    const MiningResult r = mineNegatives(pool, asCascade(cascade), 1 << 30, 1.0, 1, ScanSettings{}, 2);
    size_t fromAnnotated = 0;
    for (const auto& w : r.windows) {
        if (w.ref.variant / pool.variantsPerImage() != 0)
            continue;
        ++fromAnnotated;
        ASSERT_FALSE(nearLabelledFace(variantFaces(pool, w.ref.variant), w.ref.row, w.ref.col, w.ref.size));
    }
    EXPECT_GT(fromAnnotated, 1000u);
    EXPECT_LT(r.windows.size(), static_cast<size_t>(poolWindowCount(pool, ScanSettings{})));
}

TEST(PictureResize, EnlargingSamplesBilinearly) {
    const GreyImage small = syntheticTexture(8, 9, 13);
    for (const bool mirror : {false, true}) {
        const GreyImage big = resizeToWidth(small, 40, mirror);
        ASSERT_EQ(big.cols, 40);
        ASSERT_EQ(big.rows, 28);
        const double k = 13.0 / 40;
        for (int32_t r = 0; r < big.rows; ++r)
            for (int32_t c = 0; c < big.cols; ++c) {
                const float v = bilinearSample(small.pixels.data(), small.rows, small.cols, (c + 0.5) * k - 0.5,
                                               (r + 0.5) * k - 0.5);
                ASSERT_EQ(big.pixels[r * big.cols + (mirror ? big.cols - 1 - c : c)], std::lround(v)) << r << "," << c;
            }
    }
}
