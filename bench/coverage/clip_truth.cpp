#include "clip_truth.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

ClipTruth truthOf(const ClipPlan& plan, const std::vector<LabelledPicture>& pictures) {
    ClipTruth truth;
    truth.name = plan.name;
    truth.width = plan.width;
    truth.height = plan.height;
    truth.fps = plan.fps;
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
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool readTruth(const std::string& path, ClipTruth& truth, std::string& error) {
    std::ifstream in(path);
    std::string line, word;
    int32_t frames = 0;
    char x = 0;
    truth = ClipTruth{};
    if (!std::getline(in, line) || !(std::stringstream(line) >> word >> word >> truth.name >> word >> frames >> word >>
                                     truth.fps >> word >> truth.width >> x >> truth.height) ||
        frames <= 0 || x != 'x') {
        error = path + ": not a clip truth file";
        return false;
    }
    truth.shotOfFrame.assign(frames, 0);
    truth.faces.resize(frames);
    if (!std::getline(in, line)) {
        error = path + ": no shot line";
        return false;
    }
    std::stringstream shots(line.substr(line.find("at") + 2));
    for (int32_t start; shots >> start;)
        for (int32_t i = std::max(start, 0); i < frames; ++i)
            ++truth.shotOfFrame[i];
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        int32_t frame;
        FrameFace f;
        if (!(std::stringstream(line) >> frame >> f.face >> f.cx >> f.cy >> f.side >> f.roll) || frame < 0 ||
            frame >= frames) {
            error = path + ": cannot read \"" + line + "\"";
            return false;
        }
        truth.faces[frame].push_back(f);
    }
    return true;
}
