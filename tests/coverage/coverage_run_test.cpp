// A smoke run of the coverage benchmark's tools and script on a tiny clip from a public-domain
// photograph: painted faces score as covered, the bare clip as uncovered, and the live effect and the
// anonymiser's clip tracks run through the script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/ffgl_host/tool_run.h"
#include "tools/ffgl_host/subprocess.h"

namespace {

const char* kAstronaut = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

// Runs a program and returns its standard output and error together; `ok` is false when it failed.
std::string run(const std::vector<std::string>& argv, bool& ok) {
    std::vector<std::string> shell = {"bash", "-c", "exec \"$0\" \"$@\" 2>&1"};
    shell.insert(shell.end(), argv.begin(), argv.end());
    std::string output, error;
    ok = runAndCapture(shell, output, error);
    return output;
}

}  // namespace

TEST(CoverageRun, SmokeClipsScoreAndScript) {
    if (!std::filesystem::exists(kAstronaut))
        GTEST_SKIP() << kAstronaut << " is missing (install python3-skimage)";
    // A folder of this run's own: several builds may run this test at once on one machine.
    const TempFolder folder("coverage_smoke");
    const std::filesystem::path dir = folder.path();
    std::filesystem::create_directories(dir / "pictures");
    std::filesystem::copy_file(kAstronaut, dir / "pictures" / "astronaut.png");
    // The face box by the annotated sets' rule from the eyes and mouth measured by hand.
    std::ofstream(dir / "pictures" / "faces.tsv") << "#file\tx\ty\tw\th\nastronaut.png\t179\t78\t92\t92\n";

    const std::string tools = std::string(COVERAGE_BUILD_DIR) + "/bench/coverage/";
    bool ok = false;
    std::string out = run({tools + "coverage_clips", "--pictures", (dir / "pictures").string(), "--out",
                           (dir / "clips").string(), "--size", "640x360", "--seconds", "1", "--scenarios",
                           "cuts,roll", "--painted", "--threads", "2"},
                          ok);
    ASSERT_TRUE(ok) << out;
    for (const char* f : {"cuts.mp4", "cuts.tsv", "cuts.painted.mkv", "roll.mp4", "roll.tsv"})
        EXPECT_TRUE(std::filesystem::exists(dir / "clips" / f)) << f;

    const std::string clips = (dir / "clips").string();
    out = run({tools + "coverage_score", "--clips", clips, "--run", "painted=" + clips + "/{clip}.painted.mkv",
               "--run", "bare=" + clips + "/{clip}.mp4"},
              ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_NE(out.find("painted: face-frames covered 100.0 %"), std::string::npos) << out;
    EXPECT_NE(out.find("bare: face-frames covered 0.0 %"), std::string::npos) << out;
    EXPECT_NE(out.find("| **overall** |"), std::string::npos) << out;

    // An output that ends early, or is missing, is an error rather than a score.
    const std::string shortClip = (dir / "short.mkv").string();
    run({"ffmpeg", "-v", "error", "-i", clips + "/cuts.painted.mkv", "-frames:v", "10", shortClip}, ok);
    ASSERT_TRUE(ok);
    out = run({tools + "coverage_score", "--clips", clips, "--scenarios", "cuts", "--run", "short=" + shortClip}, ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("ends after 10 of 30 frames"), std::string::npos) << out;
    out = run({tools + "coverage_score", "--clips", clips, "--run", "missing=" + clips + "/{clip}.none.mkv"}, ok);
    EXPECT_FALSE(ok) << out;

    out = run({std::string(COVERAGE_SCRIPT), "--build", COVERAGE_BUILD_DIR, "--pictures", (dir / "pictures").string(),
               "--work", (dir / "run").string(), "--size", "640x360", "--seconds", "1", "--scenarios", "cuts",
               "--runs", "live_defaults,tracks"},
              ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_NE(out.find("### live effect, defaults"), std::string::npos) << out;
    EXPECT_NE(out.find("### clip tracks alone"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(dir / "run" / "coverage.md"));
}

// Every tool and script refuses a bad value with exit status 2 and one line that names the option,
// rather than reading it as 0 or running on the default.
TEST(CoverageRun, BadOptionValuesAreRefused) {
    const std::string tools = std::string(COVERAGE_BUILD_DIR) + "/bench/coverage/";
    const std::string clips = tools + "coverage_clips", tracks = tools + "coverage_tracks";
    const std::filesystem::path scripts = std::filesystem::path(COVERAGE_SCRIPT).parent_path();
    const std::string speed = (scripts / "speed.sh").string();
    const std::string memory = (scripts.parent_path() / "anonymise_memory.sh").string();
    struct Case {
        std::vector<std::string> argv;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{clips, "--pictures", "p", "--out", "o", "--seconds", "ten"}, "--seconds takes seconds from 0.1"},
        {{clips, "--pictures", "p", "--out", "o", "--seconds", "0"}, "--seconds takes"},
        {{clips, "--pictures", "p", "--out", "o", "--fps", "30fps"}, "--fps takes a rate"},
        {{clips, "--pictures", "p", "--out", "o", "--threads", "-4"}, "--threads takes a whole number from 1"},
        {{clips, "--pictures", "p", "--out", "o", "--seed", "1.5"}, "--seed takes a whole number"},
        {{clips, "--pictures", "p", "--out", "o", "--size", "640x360x2"}, "--size takes WIDTHxHEIGHT"},
        {{clips, "--pictures", "p", "--out", "o", "--size", "8x8"}, "--size takes WIDTHxHEIGHT"},
        {{clips, "--pictures", "p", "--out", "o", "--painted=yes"}, "--painted takes no value"},
        {{clips, "--pictures", "p", "--out"}, "--out needs a value"},
        {{tracks, "-i", "in.mp4", "-o", "out.mkv", "--fps", "abc"}, "--fps takes a rate"},
        {{tracks, "-i", "in.mp4", "-o", "out.mkv", "--threads", "0"}, "--threads takes a whole number from 1"},
        {{tools + "coverage_score", "--clips", "c", "--run"}, "--run needs a value"},
        {{tools + "coverage_score", "--clips", "c", "--run", "nolabel"}, "--run takes LABEL=OUTPUT"},
        {{COVERAGE_SCRIPT, "--pictures", "p", "--runs"}, "run.sh: --runs needs a value"},
        {{COVERAGE_SCRIPT, "--pictures", "p", "--bogus"}, "run.sh: unknown option --bogus"},
        {{COVERAGE_SCRIPT, "--runs", "tracks"}, "run.sh: give --data DIR"},
        {{speed, "--pictures", "p", "--cores"}, "speed.sh: --cores needs a value"},
        {{speed, "--scenario", "shake"}, "speed.sh: give --data DIR"},
        {{memory, "--seconds"}, "anonymise_memory.sh: --seconds needs a value"},
        {{memory, "--sample-clip", "--bogus"}, "anonymise_memory.sh: unknown option --bogus"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.argv);
        EXPECT_EQ(run.status, 2) << c.says << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.says << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// A damaged data file stops the tool with status 2 and one line naming the file and its line before
// anything is scored or painted; so does a faces file of another clip.
TEST(CoverageRun, DamagedDataFilesAreRefused) {
    const TempFolder folder("coverage_damaged");
    const std::string tools = std::string(COVERAGE_BUILD_DIR) + "/bench/coverage/";
    std::filesystem::create_directories(folder / "clips");
    std::ofstream(folder / "clips/cuts.tsv") << "# clip\tcuts\tframes\t2\tfps\t30\tsize\t64x64\n# shots start at\n"
                                                "0\t1\t32.000\t32.000\t40.000\t0.00000\n1\t1\t32.0OO\t32.000\t40.000\t0\n";
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(imageio::savePng(folder / ("frame_000" + std::to_string(i) + ".png"), gradientPicture(64, 64, i), 4));
    std::ofstream(folder / "damaged.faces") << "0\n1 0x1p+3 0x1p+3\n";
    std::ofstream(folder / "longer.faces") << "0\n1\n2\n";
    const std::string tracks = tools + "coverage_tracks", clip = folder / "frame_%04d.png";
    struct Case {
        std::vector<std::string> argv;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{tools + "coverage_score", "--clips", folder / "clips", "--run", "a=" + folder / "{clip}.mkv"},
         folder / "clips/cuts.tsv line 4: cannot read"},
        {{tracks, "-i", clip, "-o", folder / "out.mkv", "--faces", folder / "damaged.faces"},
         folder / "damaged.faces line 2: cannot read"},
        {{tracks, "-i", clip, "-o", folder / "out.mkv", "--faces", folder / "longer.faces"},
         folder / "longer.faces holds the faces of 3 frames, " + clip + " has 2"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.argv);
        EXPECT_EQ(run.status, 2) << c.says << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.says << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "out.mkv"));
}
