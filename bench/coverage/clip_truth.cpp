/*
 * Tabulates a plan's shots and faces per frame, writes the table as text and reads it back. In
 * memory each frame has a shot number, while the file lists just the frames where the number
 * changes; readTruth rebuilds the numbers by counting those starts. The reader checks ranges
 * before using a value as an index. It fills its result as it goes, so after a refused line the
 * result is partly filled and must not be used.
 */
#include "clip_truth.h"

#include <cstdio>
#include <fstream>
#include <limits>

#include "data_line.h"
#include "tools/common/argument_cursor.h"

ClipTruth truthOf(const ClipPlan& plan, const std::vector<LabelledPicture>& pictures) {
    ClipTruth truth;
    truth.name = plan.name;
    truth.width = plan.width;
    truth.height = plan.height;
    truth.fps = plan.fps;
    // Uses i / fps, the same instant renderFrame takes for the frame, so table and video line up.
    for (int32_t i = 0; i < plan.frames; ++i) {
        truth.shotOfFrame.push_back(shotAt(plan, i / plan.fps));
        truth.faces.push_back(facesInFrame(plan, pictures, i));
    }
    return truth;
}

bool writeTruth(const std::string& path, const ClipTruth& truth, std::string& error) {
    std::ofstream out(path);
    out << "# clip\t" << truth.name << "\tframes\t" << truth.frames() << "\tfps\t" << truth.fps << "\tsize\t"
        << truth.width << 'x' << truth.height << "\n# shots start at";
    // Frame 0 opens the first shot and is not listed: shot numbers 0, 0, 1, 1, 2 write the starts
    // 2 and 4.
    for (int32_t i = 1; i < truth.frames(); ++i)
        if (truth.shotOfFrame[i] != truth.shotOfFrame[i - 1])
            out << '\t' << i;
    out << "\n# frame\tface\tcx\tcy\tside\troll\n";
    char line[160];
    for (int32_t i = 0; i < truth.frames(); ++i)
        for (const FrameFace& f : truth.faces[i]) {
            std::snprintf(line, sizeof line, "%d\t%d\t%.3f\t%.3f\t%.3f\t%.5f\n", i, f.face, f.cx, f.cy, f.side, f.roll);
            out << line;
        }
    // Stream errors stick, so this one check also catches a file that could not be opened.
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool readTruth(const std::string& path, ClipTruth& truth, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    truth = ClipTruth{};
    std::string line;
    long number = 0;
    const auto nextLine = [&] {
        ++number;
        return static_cast<bool>(std::getline(in, line));
    };
    // Returns false so that a caller can report the current line and leave in one statement.
    const auto refuse = [&] {
        error = unreadLine(path, number, line);
        return false;
    };
    // ClipTruth::frames() returns an int32_t, so a larger count could not be represented.
    constexpr long kMostFrames = std::numeric_limits<int32_t>::max();
    constexpr float kFar = std::numeric_limits<float>::max();

    if (!nextLine())
        return refuse();
    std::vector<std::string> f = lineFields(line);
    long frames = 0;
    if (f.size() != 9 || f[0] != "#" || f[1] != "clip" || f[3] != "frames" || f[5] != "fps" || f[7] != "size" ||
        !parseWholeNumber(f[4], 1, kMostFrames, frames) ||
        !parseNumber(f[6], 0.0, std::numeric_limits<double>::max(), truth.fps) || truth.fps <= 0.0 ||
        !parseSize(f[8], 1, kMostFrames, truth.width, truth.height))
        return refuse();
    truth.name = f[2];
    // Puts each frame in shot 0 and sizes both tables, so the checked frame numbers below are
    // valid indexes.
    truth.shotOfFrame.assign(frames, 0);
    truth.faces.resize(frames);

    if (!nextLine())
        return refuse();
    f = lineFields(line);
    if (f.size() < 4 || f[0] != "#" || f[1] != "shots" || f[2] != "start" || f[3] != "at")
        return refuse();
    for (size_t k = 4; k < f.size(); ++k) {
        long start = 0;
        if (!parseWholeNumber(f[k], 1, frames - 1, start))
            return refuse();
        // Raises the number from this start to the end: five frames with starts 2 and 4 become 0,
        // 0, 1, 1, 2.
        for (long i = start; i < frames; ++i)
            ++truth.shotOfFrame[i];
    }

    while (nextLine()) {
        // The column heading that writeTruth puts before the faces is skipped here as a comment.
        if (line.empty() || line[0] == '#')
            continue;
        f = lineFields(line);
        long frame = 0, face = 0;
        FrameFace ff;
        if (f.size() != 6 || !parseWholeNumber(f[0], 0, frames - 1, frame) ||
            !parseWholeNumber(f[1], 0, std::numeric_limits<int32_t>::max(), face) ||
            !parseFloat(f[2], -kFar, kFar, ff.cx) || !parseFloat(f[3], -kFar, kFar, ff.cy) ||
            !parseFloat(f[4], -kFar, kFar, ff.side) || !parseFloat(f[5], -kFar, kFar, ff.roll))
            return refuse();
        ff.face = static_cast<int32_t>(face);
        truth.faces[frame].push_back(ff);
    }
    return true;
}
