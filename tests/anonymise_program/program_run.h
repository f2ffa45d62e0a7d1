// Running sentinex-anonymise as a user would, on clips made with the ffmpeg program, and reading
// back what it wrote: packets as stored, frames as decoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/ffgl_host/tool_run.h"

// The program with these arguments.
ToolRun runAnonymise(const std::vector<std::string>& args);

// One stored packet: its timing and a hash of its bytes.
struct PacketRecord {
    int64_t pts = 0, dts = 0, duration = 0;
    int size = 0;
    uint64_t hash = 0;
    bool operator==(const PacketRecord& o) const {
        return pts == o.pts && dts == o.dts && duration == o.duration && size == o.size && hash == o.hash;
    }
};

struct StreamRecord {
    std::string type;   // "video", "audio", "subtitle", …
    std::string codec;
    int num = 0, den = 1;  // time base
    int width = 0, height = 0;
    std::string pixelFormat;
    int rotation = 0;  // clockwise degrees for display
    std::vector<PacketRecord> packets;
};

// Every stream of a file with every packet, in file order per stream.
std::vector<StreamRecord> readStreams(const std::string& path);
// The streams of one type.
std::vector<StreamRecord> streamsOf(const std::vector<StreamRecord>& streams, const std::string& type);

// One decoded video frame: its timestamp (video time base) and its RGBA pixels, top row first.
struct DecodedPicture {
    int64_t pts = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
std::vector<DecodedPicture> decodeVideo(const std::string& path);

// Writes RGBA frames (top row first) as a clip: H.264 at `fps`, with a sine tone as AAC sound when
// `withSound`.
void writeClip(const std::string& path, const std::vector<std::vector<uint8_t>>& frames, int width, int height,
               int fps, bool withSound);

// The names in a folder, sorted; "." and ".." left out, hidden names kept.
std::vector<std::string> folderEntries(const std::string& folder);
