// coverage_score: scores rendered clips against the coverage benchmark's ground truth and prints the
// tables: per scenario and overall, per face size, and every run side by side.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "coverage_score.h"
#include "scenarios.h"
#include "tools/common/argument_cursor.h"
#include "tools/ffgl_host/frame_source.h"

namespace {

// Printed on stdout for --help and on stderr with status 2 for wrong arguments. "{clip}" here must
// stay the text that replaceClip looks for.
constexpr const char* kUsage =
    "usage: coverage_score --clips DIR --run LABEL=OUTPUT [--run LABEL=OUTPUT ...] [options]\n"
    "  --clips DIR        the clips' ground truth (DIR/<scenario>.tsv, from coverage_clips)\n"
    "  --run LABEL=OUTPUT what one renderer made of the clips; {clip} in OUTPUT stands for the scenario\n"
    "                     (out/program/{clip}.mkv, out/live/{clip}_%04d.png)\n"
    "  --scenarios LIST   comma-separated (default: every scenario with a truth file in DIR)\n"
    "  --key RRGGBB       the colour every shown box is painted in (default FF00FF)\n"
    "  --misses FILE      writes every counted face-frame whose centre was not covered (tab-separated)\n";

// One --run option and its results. perClip and uncovered run parallel to the list of clips, but
// only when `error` is empty: a run that fails stops early and leaves them shorter.
struct Run {
    std::string label, pattern;
    std::vector<CoverageScore> perClip;
    std::vector<std::vector<UncoveredFace>> uncovered;  // per clip
    CoverageScore overall;
    std::string error;  // set when the run could not be scored
};

// Status 2 is for wrong arguments and unreadable truth files, 1 for a folder without truth and for
// a run that could not be scored.
int fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "coverage_score: %s\n", message.c_str());
    return status;
}

// Fills in every occurrence: "out/{clip}/{clip}.mkv" with cuts gives "out/cuts/cuts.mkv". A
// pattern without the mark comes back unchanged and so names the same output for every clip. The 6
// is the length of "{clip}".
std::string replaceClip(std::string pattern, const std::string& clip) {
    for (size_t at; (at = pattern.find("{clip}")) != std::string::npos;)
        pattern.replace(at, 6, clip);
    return pattern;
}

// Scores every clip of one run, reading its output back frame by frame.
void scoreRun(Run& run, const std::vector<std::string>& clips, const std::vector<ClipTruth>& truths,
              const KeyColour& key) {
    // An alias, so each early return below leaves its message in the run, where main finds it
    // after the threads have ended.
    std::string& error = run.error;
    for (size_t c = 0; c < clips.size(); ++c) {
        const ClipTruth& truth = truths[c];
        const std::string output = replaceClip(run.pattern, clips[c]);
        FrameSource source;
        if (!source.open(output, error))
            return;
        ClipScorer scorer(truth, key);
        imageio::Image frame;
        for (int32_t i = 0; i < truth.frames(); ++i) {
            const FrameSource::Read r = source.read(i, frame, error);
            if (r == FrameSource::Read::Failed)
                return;
            // An output that is too short is refused and not scored on the frames it has, since
            // the missing ones would drop out of the figures.
            if (r == FrameSource::Read::End) {
                error = output + " ends after " + std::to_string(i) + " of " + std::to_string(truth.frames()) + " frames";
                return;
            }
            // The truth's positions are in the clip's own pixels, so an output of another size
            // cannot be compared with it.
            if (frame.width != truth.width || frame.height != truth.height) {
                error = output + " is " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                        ", the clip " + std::to_string(truth.width) + "x" + std::to_string(truth.height);
                return;
            }
            scorer.addFrame(i, frame);
        }
        // Asks for one frame past the end: a clip of 300 frames has 0 to 299, so getting frame 300
        // means the output is too long. A Still source is exempt from this test.
        if (source.kind() != FrameSource::Kind::Still &&
            source.read(truth.frames(), frame, error) == FrameSource::Read::Frame) {
            error = output + " has more frames than the clip's " + std::to_string(truth.frames());
            return;
        }
        // The read past the end may have left a message, and main takes any text in `error` for a
        // failed run.
        error.clear();
        // The clip's score goes in only after all its frames have passed, and `overall` gathers
        // the same scores, so the overall row covers exactly the rows above it.
        run.perClip.push_back(scorer.finish());
        run.uncovered.push_back(scorer.uncovered());
        run.overall.add(run.perClip.back());
    }
}

// Gives 0 for an empty whole, so a clip without counted faces prints 0.0 % instead of dividing by
// zero.
double percent(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

// The nine cells must keep the order of the header that main prints. False area is divided by
// frames and not by face-frames: a sum of 3.0 over 300 frames prints as 1.00 %.
std::string row(const std::string& name, const CoverageScore& s) {
    char line[256];
    std::snprintf(line, sizeof line, "| %s | %ld | %.1f %% | %.1f %% | %.1f %% | %d | %ld | %ld of %ld | %.2f %% |\n",
                  name.c_str(), s.faceFrames, percent(s.centreCovered, s.faceFrames),
                  percent(s.centreOpaque, s.faceFrames), percent(s.areaCovered, s.faceFrames), s.longestRun,
                  s.longRuns, s.neverCovered, s.appearances, percent(s.falseArea, s.frames));
    return line;
}

// `format` must hold exactly one conversion for a double; "%.1f %%" with 98.76 gives "98.8 %".
std::string formatted(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// One measure of every run side by side: a row per scenario and one overall.
void printComparison(const char* title, const std::vector<Run>& runs, const std::vector<std::string>& clips,
                     const std::function<std::string(const CoverageScore&)>& measure) {
    // Needs at least one run, and every run scored on every clip, because the rows below index
    // perClip without a check. main makes sure of both before calling.
    std::printf("\n### %s\n\n| scenario | face-frames |", title);
    for (const Run& run : runs)
        std::printf(" %s |", run.label.c_str());
    std::printf("\n|---|---|");
    for (size_t r = 0; r < runs.size(); ++r)
        std::printf("---|");
    std::printf("\n");
    // One pass more than there are clips: the last prints the overall row, and `all` keeps it from
    // reaching past the end of the vectors.
    for (size_t i = 0; i <= clips.size(); ++i) {
        const bool all = i == clips.size();
        // The face-frame count is taken from the first run and stands for all, as every run is
        // scored against the same truths.
        std::printf("| %s | %ld |", all ? "**overall**" : clips[i].c_str(),
                    all ? runs[0].overall.faceFrames : runs[0].perClip[i].faceFrames);
        for (const Run& run : runs)
            std::printf(" %s |", measure(all ? run.overall : run.perClip[i]).c_str());
        std::printf("\n");
    }
}

// Goals: 99 % of face-frames overall and 97 % in every scenario, no run over 2 frames, at most 3 %
// false area.
void printGoals(const Run& run, const std::vector<std::string>& clips) {
    // The goals are tested on the unrounded figures, so 98.96 % prints as 99.0 % and still counts
    // as missed.
    const CoverageScore& o = run.overall;
    const double overall = percent(o.centreCovered, o.faceFrames), falseArea = percent(o.falseArea, o.frames);
    std::printf("%s: face-frames covered %.1f %% (goal 99 %%: %s); ", run.label.c_str(), overall,
                overall >= 99.0 ? "met" : "missed");
    std::string worst;
    // Starts above any percentage, so the first clip with counted faces takes its place even at
    // 100 %.
    double lowest = 101.0;
    for (size_t i = 0; i < clips.size(); ++i) {
        const CoverageScore& s = run.perClip[i];
        const double c = percent(s.centreCovered, s.faceFrames);
        // A clip without counted faces is passed over; its 0 % would otherwise always be the
        // lowest. On a tie the earlier clip stays.
        if (s.faceFrames > 0 && c < lowest) {
            lowest = c;
            worst = clips[i];
        }
    }
    std::printf("lowest scenario %s %.1f %% (goal 97 %%: %s); longest uncovered run %d frames (goal %d: %s; %ld runs "
                "over it); false area %.2f %% (goal 3 %%: %s)\n",
                worst.c_str(), lowest, lowest >= 97.0 ? "met" : "missed", o.longestRun, kLongestAllowedRun,
                o.longestRun <= kLongestAllowedRun ? "met" : "missed", o.longRuns, falseArea,
                falseArea <= 3.0 ? "met" : "missed");
}

}  // namespace

// Everything that can be refused is checked before the first table is printed: arguments, then
// truth files, then the runs. A failure therefore leaves no partial table on stdout.
int main(int argc, char** argv) {
    std::string clipsDir, missesPath, keyText = "FF00FF";
    std::vector<std::string> clips;
    std::vector<Run> runs;
    for (ArgumentCursor c = argumentCursor(argc, argv); nextArgument(c);) {
        const std::string& a = c.name;
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::string v, error;
        bool ok = true;
        if (a == "--clips") {
            ok = takeValue(c, clipsDir, error);
        } else if (a == "--key") {
            ok = takeValue(c, keyText, error);
        } else if (a == "--misses") {
            ok = takeValue(c, missesPath, error);
        } else if (a == "--scenarios") {
            ok = takeValue(c, v, error);
            // Names are added to the list, so --scenarios may be given more than once. Empty items
            // are dropped.
            std::stringstream ss(v);
            for (std::string item; std::getline(ss, item, ',');)
                if (!item.empty())
                    clips.push_back(item);
        } else if (a == "--run") {
            ok = takeValue(c, v, error);
            // Split at the first "=", so the output may contain more of them but the label may
            // not: "live=a=b.mkv" gives label live and output a=b.mkv. An empty label or output is
            // refused.
            const size_t eq = v.find('=');
            if (ok && (eq == std::string::npos || eq == 0 || eq + 1 == v.size()))
                return fail("--run takes LABEL=OUTPUT, not \"" + v + "\"", 2);
            // When takeValue has failed, this entry does no harm, as the check below ends the
            // program.
            runs.push_back(Run{v.substr(0, eq), v.substr(eq + 1), {}, {}, {}, {}});
        } else {
            return fail("unknown option " + a + "\n" + kUsage, 2);
        }
        if (!ok)
            return fail(error, 2);
    }
    KeyColour key;
    if (clipsDir.empty() || runs.empty())
        return fail(std::string("give --clips and at least one --run\n") + kUsage, 2);
    // The colour is parsed after the loop, so the default text goes through the same check as a
    // given one.
    if (!parseKeyColour(keyText, key))
        return fail("--key takes a saturated colour RRGGBB (one channel FF, one 00), not \"" + keyText + "\"", 2);
    // Without --scenarios the clips come in the order of scenarioNames, and scenarios without a
    // truth file are left out. A name given by hand is not tested here; readTruth refuses it if
    // its file cannot be read.
    if (clips.empty())
        for (const std::string& name : scenarioNames())
            if (std::filesystem::exists(clipsDir + "/" + name + ".tsv"))
                clips.push_back(name);
    if (clips.empty())
        return fail("no clip truth (<scenario>.tsv) in " + clipsDir);

    // The truth is read once, before any run: a file it cannot read is refused, never scored as 0.
    std::vector<ClipTruth> truths(clips.size());
    for (size_t i = 0; i < clips.size(); ++i) {
        std::string error;
        if (!readTruth(clipsDir + "/" + clips[i] + ".tsv", truths[i], error))
            return fail(error, 2);
    }

    // Opened before the scoring, so when a run fails the file is left with its header line alone.
    std::ofstream misses;
    if (!missesPath.empty()) {
        misses.open(missesPath);
        misses << "run\tclip\tframe\tface\tcx\tcy\tside\tfound before\n";
    }
    // Runs are scored side by side, each on a thread of its own.
    std::vector<std::thread> pool;
    // Each thread writes only to its own Run and reads the clips, truths and key, so no lock is
    // needed. The threads hold references, so none of these may change, and `runs` may not grow,
    // until all are joined.
    for (Run& run : runs)
        pool.emplace_back([&run, &clips, &truths, &key] { scoreRun(run, clips, truths, key); });
    for (std::thread& t : pool)
        t.join();
    // Must come before anything that indexes perClip or uncovered by clip. One failed run ends the
    // program, even if the others were scored.
    for (const Run& run : runs)
        if (!run.error.empty())
            return fail(run.label + ": " + run.error);
    if (misses)
        for (const Run& run : runs)
            for (size_t i = 0; i < clips.size(); ++i)
                for (const UncoveredFace& m : run.uncovered[i])
                    misses << run.label << '\t' << clips[i] << '\t' << m.frame << '\t' << m.face << '\t' << m.cx << '\t'
                           << m.cy << '\t' << m.side << '\t' << (m.found ? "yes" : "no") << '\n';

    for (const Run& run : runs) {
        // The cells here and in row() must change together.
        std::printf("\n### %s\n\n| scenario | face-frames | centre covered | centre ≥90 %% opaque | face area covered "
                    "| longest uncovered run (frames) | runs over %d frames | faces never covered | false censored area |\n"
                    "|---|---|---|---|---|---|---|---|---|\n",
                    run.label.c_str(), kLongestAllowedRun);
        for (size_t i = 0; i < clips.size(); ++i)
            std::fputs(row(clips[i], run.perClip[i]).c_str(), stdout);
        // The row goes through fputs because it already holds plain % signs, which printf would
        // read as conversions.
        std::fputs(row("**overall**", run.overall).c_str(), stdout);
        std::printf("\nface-frames covered by face side:");
        // Each entry of kSizeBands is a band's lower edge and the next entry its upper one, so
        // edges 20 and 40 print as "20-40 px". The last band has no upper edge and prints with a
        // "+".
        for (size_t b = 0; b < kSizeBands.size(); ++b) {
            const bool last = b + 1 == kSizeBands.size();
            std::printf(" %g%s px %.1f %% (%ld)%s", kSizeBands[b],
                        last ? "+" : ("-" + std::to_string(static_cast<int>(kSizeBands[b + 1]))).c_str(),
                        percent(run.overall.bandCovered[b], run.overall.bandFrames[b]), run.overall.bandFrames[b],
                        last ? "\n" : ";");
        }
    }

    // The three measures are passed as functions of a score, so printComparison can apply each to
    // single clips and to the overall score alike.
    printComparison("Face-frames covered (face centre under a shown box)", runs, clips, [](const CoverageScore& s) {
        return formatted("%.1f %%", percent(s.centreCovered, s.faceFrames));
    });
    printComparison("Longest uncovered run once found (frames)", runs, clips,
                    [](const CoverageScore& s) { return std::to_string(s.longestRun); });
    printComparison("False censored area (share of the frame)", runs, clips, [](const CoverageScore& s) {
        return formatted("%.2f %%", percent(s.falseArea, s.frames));
    });
    std::printf("\n");
    // The goals are only reported: a missed one does not change the exit status, which is 0 once
    // the tables are printed.
    for (const Run& run : runs)
        printGoals(run, clips);
    return 0;
}
