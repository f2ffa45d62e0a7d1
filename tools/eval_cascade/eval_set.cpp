/*
 * Builds pictures with known face boxes and reads their list back. generateEvalSet pastes faces
 * into background pictures, adds one photograph with a given face box and then face-free pictures,
 * writing rows to faces.tsv as it goes. placeBoxes chooses where faces go and pasteFace blends
 * them in, while readAnnotations parses the same list. One random generator runs through all the
 * steps, so adding or dropping a draw changes the pictures after it.
 */
#include "eval_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "face_data.h"
#include "picture_resize.h"
#include "random.h"

namespace {
// Pictures are scaled to this width before faces are placed, so box sizes are in pixels of the
// scaled picture.
constexpr int32_t kWidth = 720;

// A face to paste: its box (centre and side, edge coordinates) in a grey picture, and where the picture is real.
struct PasteSource {
    // Borrowed: the picture or pack that holds the pixels must outlive this.
    const uint8_t* pixels;
    int32_t rows, cols;
    float cx, cy, side;
    int32_t validLeft, validTop, validRight, validBottom;
};

// Pastes the source face so its box lands on `box`, feathering the surrounding context away.
void pasteFace(GreyImage& canvas, const PasteSource& s, const LabelBox& box, bool mirror) {
    const double k = s.side / box.w;  // source pixels per canvas pixel
    // When the face shrinks, each canvas pixel averages sub x sub samples, so that no source
    // pixels are skipped. A side of 91.8 on a box of 40 gives k = 2.295 and 3 x 3 samples;
    // enlarging takes one.
    const int32_t sub = std::max(1, static_cast<int32_t>(std::ceil(k)));
    const double bx = box.x + box.w * 0.5, by = box.y + box.h * 0.5, reach = 0.8 * box.w;
    for (int32_t r = std::max(0, static_cast<int32_t>(by - reach)); r < std::min(canvas.rows, static_cast<int32_t>(by + reach) + 1); ++r)
        for (int32_t c = std::max(0, static_cast<int32_t>(bx - reach)); c < std::min(canvas.cols, static_cast<int32_t>(bx + reach) + 1); ++c) {
            // In half box sides from the centre, so 1 is the box's edge. The larger of the two
            // makes the fade follow a square.
            const double dx = (c + 0.5 - bx) / (box.w * 0.5), dy = (r + 0.5 - by) / (box.w * 0.5);
            const double d = std::max(std::abs(dx), std::abs(dy));
            // Full weight up to 1.15, half at 1.375 and none from 1.6, which is the 0.8 sides of
            // `reach`.
            double weight = std::clamp((1.6 - d) / 0.45, 0.0, 1.0);
            // Mirroring turns the face about the centre of its box, so the label stays right.
            const double sx = s.cx + (mirror ? -1 : 1) * (c + 0.5 - bx) * k, sy = s.cy + (r + 0.5 - by) * k;
            // Distance to the nearest border of the real picture, in source pixels. The face fades
            // over the last three and has no weight beyond, so filler never reaches the canvas.
            const double edge = std::min({sx - s.validLeft, s.validRight - sx, sy - s.validTop, s.validBottom - sy});
            weight *= std::clamp(edge / 3.0, 0.0, 1.0);
            if (weight <= 0)
                continue;
            // The samples are spread evenly over the k source pixels this canvas pixel covers:
            // with sub = 2 they lie k / 4 to either side. The last 0.5 turns edge coordinates into
            // ones where pixel centres are whole numbers.
            double acc = 0;
            for (int32_t i = 0; i < sub; ++i)
                for (int32_t j = 0; j < sub; ++j)
                    acc += bilinearSample(s.pixels, s.rows, s.cols, sx + ((j + 0.5) / sub - 0.5) * k - 0.5,
                                    sy + ((i + 0.5) / sub - 0.5) * k - 0.5);
            uint8_t& out = canvas.pixels[static_cast<size_t>(r) * canvas.cols + c];
            out = static_cast<uint8_t>(std::lround(out * (1 - weight) + weight * acc / (sub * sub)));
        }
}

// Places `count` face boxes of 40..160 pixels (or the given range) without their pasted regions overlapping.
std::vector<LabelBox> placeBoxes(Rng& rng, const GreyImage& canvas, int count, double minSide, double maxSide) {
    // The tries are limited, so a crowded canvas may get fewer boxes than asked for, or none;
    // callers must use the returned list and not `count`.
    std::vector<LabelBox> boxes;
    for (int attempt = 0; attempt < 200 && static_cast<int>(boxes.size()) < count; ++attempt) {
        // Even in the logarithm, so sides of 40 to 80 are as likely as 80 to 160.
        const float side = static_cast<float>(std::exp(rng.uniform(std::log(minSide), std::log(maxSide))));
        // Such a box would leave no range to draw its position from, given the one-pixel margin on
        // each side.
        if (side + 2 >= std::min(canvas.rows, canvas.cols))
            continue;
        const LabelBox b{static_cast<float>(rng.uniform(1, canvas.cols - side - 1)),
                        static_cast<float>(rng.uniform(1, canvas.rows - side - 1)), side, side};
        bool clear = true;
        for (const auto& o : boxes) {
            // Sides of 100 and 60 need centres 136 apart, while their regions reach 80 + 48 = 128.
            // Enough distance along one axis suffices.
            const float gap = 0.85f * (b.w + o.w);  // pasted regions reach 0.8 sides beyond the centre
            if (std::abs((b.x + b.w / 2) - (o.x + o.w / 2)) < gap && std::abs((b.y + b.h / 2) - (o.y + o.h / 2)) < gap)
                clear = false;
        }
        if (clear)
            boxes.push_back(b);
    }
    return boxes;
}

bool savePicture(const std::string& dir, const std::string& file, const GreyImage& image) {
    return stbi_write_png((dir + "/" + file).c_str(), image.cols, image.rows, 1, image.pixels.data(), image.cols) != 0;
}
}  // namespace

// Appends to `pictures`. Rows of one picture must follow each other, because a name is compared
// only with the last picture added.
bool readAnnotations(const std::string& dir, std::vector<AnnotatedPicture>& pictures) {
    std::ifstream in(dir + "/faces.tsv");
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string file;
        if (!std::getline(ss, file, '\t') || file.empty())
            continue;
        if (pictures.empty() || pictures.back().file != file) {
            AnnotatedPicture p;
            p.file = file;
            // "pack_012.png" belongs to the set "pack"; a name without an underscore is its own
            // set.
            p.set = file.substr(0, file.find('_'));
            pictures.push_back(p);
        }
        LabelBox b;
        // A row with only a name fails here and adds no box, which is how a face-free picture is
        // listed.
        if (ss >> b.x >> b.y >> b.w >> b.h)
            pictures.back().faces.push_back(b);
    }
    return true;
}

bool generateEvalSet(const std::string& facedataDir, const std::string& astronautPng, const std::string& outDir,
                     uint64_t seed, std::string& error) {
    mkdir(outDir.c_str(), 0755);
    FacePack pack;
    if (!loadFacePack(facedataDir, {"lfw", "caltech", "utk"}, pack, error))
        return false;
    // Points into pack.records, so the pack must stay unchanged while faces are drawn from it.
    std::vector<const FaceRecord*> faces;
    for (const auto& r : pack.records)
        if (isHeldOutGroup(r.source, r.group) && boxCut(r) <= 3)
            faces.push_back(&r);
    std::vector<NegativeImage> negatives;
    if (!loadNegativeImages(facedataDir, negatives, error))
        return false;
    std::vector<GreyImage> backgrounds;
    for (const auto& n : negatives)
        if (isHeldOutNegative(n.index))
            backgrounds.push_back(n.image);

    int w = 0, h = 0, channels = 0;
    uint8_t* rgb = stbi_load(astronautPng.c_str(), &w, &h, &channels, 3);
    if (!rgb) {
        error = "cannot read " + astronautPng;
        return false;
    }
    // astronautFace below points into these pixels, so they must not be resized or released before
    // the last paste.
    GreyImage astronaut;
    astronaut.rows = h;
    astronaut.cols = w;
    astronaut.pixels.resize(static_cast<size_t>(w) * h);
    // The weights add up to 256, so the shift keeps white at 255; pure red gives 77 * 255 / 256,
    // cut to 76.
    for (size_t i = 0; i < astronaut.pixels.size(); ++i)  // the detector's own grey conversion
        astronaut.pixels[i] = static_cast<uint8_t>((77 * rgb[3 * i] + 150 * rgb[3 * i + 1] + 29 * rgb[3 * i + 2]) >> 8);
    stbi_image_free(rgb);
    // Face box of the photograph by the pack's rule, from eye and mouth centres measured by hand:
    // eyes (205, 101.6) and (246, 103), mouth (224, 145).
    const PasteSource astronautFace{astronaut.pixels.data(), h, w, 224.8f, 123.7f, 91.8f, 0, 0, w, h};

    std::ofstream tsv(outDir + "/faces.tsv");
    // A picture without boxes still gets a row with its name, so readAnnotations knows of it.
    auto annotate = [&](const std::string& file, const std::vector<LabelBox>& boxes) {
        if (boxes.empty())
            tsv << file << '\n';
        for (const auto& b : boxes)
            tsv << file << '\t' << b.x << '\t' << b.y << '\t' << b.w << '\t' << b.h << '\n';
    };
    Rng rng(seed);
    char name[64];
    // In each pack crop the face box is 36 pixels wide and centred at (48, 48); only the valid
    // area differs between records.
    auto packSource = [&](const FaceRecord& r) {
        return PasteSource{r.pixels, kCropSide, kCropSide, 48.0f, 48.0f, 36.0f,
                           r.validLeft, r.validTop, r.validRight, r.validBottom};
    };

    // Held-out pack faces, one to four per picture, 40 to 160 pixels.
    for (int i = 0; i < 200; ++i) {
        // Backgrounds are used in turn and mirrored on every second round: with 50 of them,
        // pictures 50 to 99 are mirrored.
        GreyImage canvas = resizeToWidth(backgrounds[i % backgrounds.size()], kWidth, i / backgrounds.size() % 2);
        const auto boxes = placeBoxes(rng, canvas, 1 + rng.below(4), 40, 160);
        for (const auto& b : boxes)
            pasteFace(canvas, packSource(*faces[rng.below(static_cast<int32_t>(faces.size()))]), b, rng.uniform() < 0.5);
        std::snprintf(name, sizeof name, "pack_%03d.png", i);
        if (!savePicture(outDir, name, canvas)) {
            error = "cannot write pictures";
            return false;
        }
        annotate(name, boxes);
    }
    // The astronaut photograph: as it is, and its face pasted at 40 to 200 pixels among pack faces.
    {
        const GreyImage full = resizeToWidth(astronaut, kWidth, false);
        // The box is scaled like the picture, its corner being the centre less half the side,
        // 45.9. For a photograph 512 pixels wide k is 1.40625 and the side becomes about 129.
        const float k = static_cast<float>(kWidth) / w;
        const LabelBox box{(224.8f - 45.9f) * k, (123.7f - 45.9f) * k, 91.8f * k, 91.8f * k};
        savePicture(outDir, "astro_full.png", full);
        annotate("astro_full.png", {box});
    }
    for (int i = 0; i < 40; ++i) {
        // Starts at background 3 and steps by 7, so neighbouring pictures pair with other
        // backgrounds than in the first loop.
        GreyImage canvas = resizeToWidth(backgrounds[(i * 7 + 3) % backgrounds.size()], kWidth, i % 2);
        const auto boxes = placeBoxes(rng, canvas, 1 + rng.below(3), 40, 200);
        // The first box gets the photograph's face and the others get pack faces.
        for (size_t b = 0; b < boxes.size(); ++b)
            pasteFace(canvas, b == 0 ? astronautFace : packSource(*faces[rng.below(static_cast<int32_t>(faces.size()))]),
                      boxes[b], rng.uniform() < 0.5);
        std::snprintf(name, sizeof name, "astro_%03d.png", i);
        savePicture(outDir, name, canvas);
        annotate(name, boxes);
    }
    // Face-free pictures, upright and mirrored.
    for (size_t i = 0; i < 2 * backgrounds.size(); ++i) {
        std::snprintf(name, sizeof name, "free_%03zu.png", i);
        savePicture(outDir, name, resizeToWidth(backgrounds[i % backgrounds.size()], kWidth, i >= backgrounds.size()));
        annotate(name, {});
    }
    return static_cast<bool>(tsv);
}
