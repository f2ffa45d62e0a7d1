/*
 * Writes all boxes in one pass to a .partial file beside the target, and renames it over the
 * target only once the writes and the close have succeeded, so a failed write leaves an earlier
 * file at that path as it was. The same loops serve both formats, and the extension alone picks
 * between them. A frame without boxes still gets an entry with an empty list in JSON, but no line
 * in CSV.
 */
#include "anonymise/tracks_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Ignores case in text only, so suffix must be given in lower case: "OUT.CSV" ends with ".csv".
bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i])
            return false;
    return true;
}

}  // namespace

bool checkTracksPath(const std::string& path, std::string& error) {
    if (endsWith(path, ".csv") || endsWith(path, ".json"))
        return true;
    error = "--tracks writes a .csv or a .json file, not " + path;
    return false;
}

bool writeTracks(const std::string& path, int width, int height, const std::vector<TracksFrame>& frames,
                 std::string& error) {
    if (!checkTracksPath(path, error))
        return false;
    const std::string partial = path + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "w");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool json = endsWith(path, ".json");
    if (json)
        std::fprintf(file, "{\"width\": %d, \"height\": %d, \"frames\": [", width, height);
    else
        std::fprintf(file, "frame,time,track,x,y,w,h,detected\n");
    for (size_t f = 0; f < frames.size(); ++f) {
        const TracksFrame& frame = frames[f];
        if (json)
            std::fprintf(file, "%s\n  {\"frame\": %ld, \"time\": %.6f, \"boxes\": [", f ? "," : "", frame.frame,
                         frame.time);
        // A frame with nothing to show must point to an empty vector, not keep the null default.
        for (size_t b = 0; b < frame.boxes->size(); ++b) {
            const CoverBox& box = (*frame.boxes)[b];
            if (json)
                std::fprintf(file,
                             "%s{\"track\": %d, \"x\": %.2f, \"y\": %.2f, \"w\": %.2f, \"h\": %.2f, \"detected\": %s}",
                             b ? ", " : "", box.track, box.x, box.y, box.w, box.h, box.detected ? "true" : "false");
            else
                std::fprintf(file, "%ld,%.6f,%d,%.2f,%.2f,%.2f,%.2f,%d\n", frame.frame, frame.time, box.track, box.x,
                             box.y, box.w, box.h, box.detected ? 1 : 0);
        }
        if (json)
            std::fprintf(file, "]}");
    }
    if (json)
        std::fprintf(file, "\n]}\n");
    // The stream's error flag stays set after a failed fprintf, so one check covers them all.
    // fclose stands first in the condition below because it must run in any case and may itself
    // fail while flushing.
    const bool written = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(partial.c_str());
        return false;
    }
    return true;
}
