// coverage_clips: writes the coverage benchmark's clips, moving cameras over held-out annotated
// photographs, each a video with its exact ground truth beside it.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "clip_truth.h"
#include "coverage_score.h"
#include "scenarios.h"
#include "tools/common/argument_cursor.h"
#include "tools/ffgl_host/frame_sink.h"

namespace {

// Goes to stdout with status 0 for --help and to stderr with status 2 for wrong arguments. The
// limits and defaults it states are set in main and ClipSettings, so a change there needs one
// here.
constexpr const char* kUsage =
    "usage: coverage_clips (--packs DIR | --pictures DIR) --out DIR [options]\n"
    "  --packs DIR        the unpacked annotated packs (DIR/webfaces, DIR/cmu_mit with faces.tsv); only\n"
    "                     pictures of the held-out share are used\n"
    "  --pictures DIR     instead: every picture named in DIR/faces.tsv (pictures never trained on)\n"
    "  --share S          test (default) or calibration: the held-out share of the WebFaces pictures\n"
    "                     (CMU+MIT pictures belong to the test share only)\n"
    "  --out DIR          writes DIR/<scenario>.mp4 and DIR/<scenario>.tsv\n"
    "  --scenarios LIST   comma-separated (default: slow_pan,fast_pan,cuts,zoom,shake,exposure,roll)\n"
    "  --seconds S        length of every clip (default 10)\n"
    "  --size WxH         frame size (default 1280x720); --fps N (default 30); --seed N (from 1, default 1)\n"
    "  --painted          also DIR/<scenario>.painted.mkv: the clip with every labelled face painted in the\n"
    "                     key colour, which the scorer must score as fully covered\n"
    "  --threads N        rendering threads (default: all cores)\n";

// Empty items are dropped: "cuts,,zoom," gives cuts and zoom. Names are not checked here;
// planScenario refuses an unknown one when its turn comes.
std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> items;
    std::stringstream ss(list);
    for (std::string item; std::getline(ss, item, ',');)
        if (!item.empty())
            items.push_back(item);
    return items;
}

// Hands the status back so that main can end with it: 2 for wrong arguments or a scenario that
// cannot be planned, 1 for trouble with pictures, truth files or videos.
int fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "coverage_clips: %s\n", message.c_str());
    return status;
}

// Paints every labelled face's square in the key colour: what perfect covering looks like.
void paintFaces(const std::vector<FrameFace>& faces, const KeyColour& key, imageio::Image& frame) {
    for (const FrameFace& f : faces) {
        // A square of side 100 turned by 45 degrees reaches about 71 px from its centre, so a box
        // going 100 px each way holds it at any angle. insideFace then picks the pixels.
        const int32_t r = static_cast<int32_t>(f.side);  // covers the turned square's reach
        // Both loops stop at the frame's edges, as a face may lie partly outside: with cx 20 and r
        // 50 the columns run from 0 to 69.
        for (int32_t y = std::max(0, static_cast<int32_t>(f.cy) - r); y < std::min(frame.height, static_cast<int32_t>(f.cy) + r); ++y)
            for (int32_t x = std::max(0, static_cast<int32_t>(f.cx) - r); x < std::min(frame.width, static_cast<int32_t>(f.cx) + r); ++x)
                if (insideFace(f, x + 0.5f, y + 0.5f, 1.0f)) {
                    // Four bytes per pixel, row after row: in a frame 1280 wide, pixel (10, 2)
                    // starts at byte 10280. The fourth byte, alpha, keeps its value.
                    unsigned char* p = &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
                    p[0] = key.r;
                    p[1] = key.g;
                    p[2] = key.b;
                }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string packs, pictureDir, out, shareName = "test";
    std::vector<std::string> scenarios = scenarioNames();
    ClipSettings settings;
    bool painted = false;
    // hardware_concurrency may return 0 when the number of cores is unknown, hence the floor of
    // one.
    long threads = static_cast<long>(std::max(1u, std::thread::hardware_concurrency()));
    std::string error;
    // Each option leaves its result in `ok` and its message in `error`, and the one check after
    // the chain ends the program. Help returns at once, before later options are looked at.
    for (ArgumentCursor c = argumentCursor(argc, argv); nextArgument(c);) {
        const std::string& a = c.name;
        std::string list;
        long seed = 0;
        bool ok = true;
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--painted") {
            ok = takeFlag(c, error);
            painted = true;
        } else if (a == "--packs") {
            ok = takeValue(c, packs, error);
        } else if (a == "--pictures") {
            ok = takeValue(c, pictureDir, error);
        } else if (a == "--share") {
            ok = takeValue(c, shareName, error);
        } else if (a == "--out") {
            ok = takeValue(c, out, error);
        } else if (a == "--scenarios") {
            ok = takeValue(c, list, error);
            // Replaces the whole default list, and a second --scenarios replaces the first.
            scenarios = splitList(list);
        } else if (a == "--seconds") {
            ok = takeNumber(c, settings.seconds, 0.1, 86400.0, "seconds from 0.1 to 86400", error);
        } else if (a == "--fps") {
            ok = takeNumber(c, settings.fps, 1.0, 240.0, "a rate from 1 to 240 frames per second", error);
        } else if (a == "--seed") {
            // takeCount fills a long while the setting is an unsigned 64-bit number, so the seed
            // goes through a local.
            ok = takeCount(c, seed, 2147483647, error);
            settings.seed = static_cast<uint64_t>(seed);
        } else if (a == "--threads") {
            ok = takeCount(c, threads, 1024, error);
        } else if (a == "--size") {
            ok = takeSize(c, settings.width, settings.height, 16, 8192, error);
        } else {
            return fail("unknown option " + a + "\n" + kUsage, 2);
        }
        if (!ok)
            return fail(error, 2);
    }
    // The two are equally empty when both sources are given or neither is, and either case is
    // refused.
    if (packs.empty() == pictureDir.empty() || out.empty())
        return fail(std::string("give --out and one of --packs or --pictures\n") + kUsage, 2);
    if (shareName != "test" && shareName != "calibration")
        return fail("--share takes test or calibration, not \"" + shareName + "\"", 2);

    std::vector<LabelledPicture> pictures;
    // The share plays a part with --packs only; --pictures takes every picture its table names.
    const bool loaded = packs.empty() ? loadPictureFolder(pictureDir, pictures, error)
                                      : loadHeldOutPictures(packs, shareName == "test" ? PhotoShare::Test : PhotoShare::Calibration,
                                                            pictures, error);
    if (!loaded)
        return fail(error);
    long faces = 0;
    for (const LabelledPicture& p : pictures)
        faces += static_cast<long>(p.faces.size());
    std::fprintf(stderr, "coverage_clips: %zu annotated pictures, %ld faces\n", pictures.size(), faces);
    // Built once, before the loop, because every clip is rendered from the same pictures.
    const WorldPictures world = buildPyramids(pictures);
    std::filesystem::create_directories(out);

    for (const std::string& name : scenarios) {
        ClipPlan plan;
        if (!planScenario(name, pictures, settings, plan, error))
            return fail(error, 2);
        // The truth is worked out from the plan and not from rendered pixels. The same object
        // gives the .tsv, the painted squares and the count at the end, so the three agree.
        const ClipTruth truth = truthOf(plan, pictures);
        if (!writeTruth(out + "/" + name + ".tsv", truth, error))
            return fail(error);
        FrameSink clip, paintedClip;
        if (!clip.open(out + "/" + name + ".mp4", plan.width, plan.height, plan.fps, 1, Backdrop::Black, error) ||
            (painted && !paintedClip.open(out + "/" + name + ".painted.mkv", plan.width, plan.height, plan.fps, 1,
                                          Backdrop::Black, error)))
            return fail(error);
        std::vector<uint8_t> grey;
        // One frame is reused for the whole clip. Alpha is set to 255 here and no later step
        // touches it, so the loops below write only red, green and blue.
        imageio::Image frame{plan.width, plan.height, std::vector<unsigned char>(static_cast<size_t>(plan.width) * plan.height * 4, 255)};
        for (int32_t i = 0; i < plan.frames; ++i) {
            renderFrame(plan, world, i, static_cast<int32_t>(threads), grey);
            for (size_t k = 0; k < grey.size(); ++k)
                frame.rgba[4 * k] = frame.rgba[4 * k + 1] = frame.rgba[4 * k + 2] = grey[k];
            // The plain clip must be written before paintFaces, which paints into this same frame.
            // The next pass overwrites every colour byte from `grey`, so no paint carries over.
            if (!clip.write(i, frame, error))
                return fail(error);
            if (painted) {
                paintFaces(truth.faces[i], KeyColour{}, frame);
                if (!paintedClip.write(i, frame, error))
                    return fail(error);
            }
        }
        // Closing can fail too, so a clip is reported as done only after both files have closed.
        if (!clip.close(error) || (painted && !paintedClip.close(error)))
            return fail(error);
        // One face seen in 30 frames adds up to 30; faceCounts decides for each frame whether it
        // is counted.
        long faceFrames = 0;
        for (int32_t i = 0; i < truth.frames(); ++i)
            for (const FrameFace& f : truth.faces[i])
                faceFrames += faceCounts(f, plan.width, plan.height, kCountedFaceSide);
        std::fprintf(stderr, "coverage_clips: %s: %d frames, %d shots, %ld face-frames counted\n", name.c_str(),
                     plan.frames, truth.shotOfFrame.back() + 1, faceFrames);
    }
    return 0;
}
