/*
 * Turns the packed training data into memory: face crops from xz files and greyscale pictures from
 * a tar, each described by a table whose columns are found by name. loadFacePack keeps the
 * decompressed buffers in the pack and lets the records point into them, so the pack must outlive
 * its records' users. faceCropOf and boxCut then interpret a record's fixed geometry. The two
 * held-out tests depend on nothing but names or indices, so the split is the same in every run,
 * whatever the seed.
 */
#include "face_data.h"

#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include <stb/stb_image.h>

#include "cascade_bytes.h"
#include "random.h"

namespace {
bool decompressXz(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, std::string& error) {
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&stream, UINT64_MAX, 0) != LZMA_OK) {
        error = "liblzma: cannot start decoder";
        return false;
    }
    // A first guess of three times the input, at least 1 MiB; the loop doubles it when it proves
    // too small.
    out.resize(std::max<size_t>(in.size() * 3, 1 << 20));
    stream.next_in = in.data();
    stream.avail_in = in.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    lzma_ret ret;
    do {
        if (stream.avail_out == 0) {
            const size_t used = out.size();
            out.resize(used * 2);
            // resize may move the buffer, so the output pointer is set anew behind the bytes
            // already written.
            stream.next_out = out.data() + used;
            stream.avail_out = out.size() - used;
        }
        // All input is handed over at once, hence LZMA_FINISH. A truncated file ends the loop with
        // an error code instead of waiting for more.
        ret = lzma_code(&stream, LZMA_FINISH);
    } while (ret == LZMA_OK);
    out.resize(stream.total_out);
    lzma_end(&stream);
    if (ret != LZMA_STREAM_END) {
        error = "liblzma: corrupt stream";
        return false;
    }
    return true;
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string f;
    // Empty fields between tabs are kept, so columns stay aligned, but an empty field after the
    // last tab is dropped.
    while (std::getline(ss, f, '\t'))
        fields.push_back(f);
    return fields;
}

// Reads a tab-separated file with a header into rows of named columns.
bool readTable(const std::string& path, std::vector<std::string>& header, std::vector<std::vector<std::string>>& rows) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    if (!std::getline(in, line))
        return false;
    header = splitTabs(line);
    while (std::getline(in, line))
        if (!line.empty())
            rows.push_back(splitTabs(line));
    return true;
}

int column(const std::vector<std::string>& header, const char* name) {
    // A missing column gives -1, which lets callers test several at once through their minimum.
    auto it = std::find(header.begin(), header.end(), name);
    return it == header.end() ? -1 : static_cast<int>(it - header.begin());
}
}  // namespace

bool loadFacePack(const std::string& dir, const std::vector<std::string>& sources, FacePack& pack, std::string& error) {
    for (const auto& source : sources) {
        std::vector<uint8_t> packed, raw;
        const std::string base = dir + "/pos_" + source;
        if (!readFile(base + ".u8.xz", packed)) {
            error = "cannot read " + base + ".u8.xz";
            return false;
        }
        if (!decompressXz(packed, raw, error))
            return false;
        std::vector<std::string> header;
        std::vector<std::vector<std::string>> rows;
        if (!readTable(base + ".tsv", header, rows)) {
            error = "cannot read " + base + ".tsv";
            return false;
        }
        const int cIdx = column(header, "idx"), cGroup = column(header, "group"), cL = column(header, "valid_l"),
                  cT = column(header, "valid_t"), cR = column(header, "valid_r"), cB = column(header, "valid_b"),
                  cSide = column(header, "src_side");
        // Each row must have one crop of 96 x 96 = 9216 bytes, so 10 rows need exactly 92160
        // bytes.
        if (std::min({cIdx, cGroup, cL, cT, cR, cB, cSide}) < 0 ||
            raw.size() != rows.size() * kCropSide * kCropSide) {
            error = "unexpected layout of " + base;
            return false;
        }
        // Moving a vector keeps its heap block, so the pixel pointers stay valid even when
        // `buffers` grows. A copied pack would still point into the original.
        pack.buffers.push_back(std::move(raw));
        const uint8_t* data = pack.buffers.back().data();
        for (const auto& row : rows) {
            FaceRecord r;
            r.source = source;
            r.group = row[cGroup];
            // The crop is chosen by the idx column, not by the row's position in the table.
            r.pixels = data + static_cast<size_t>(std::stol(row[cIdx])) * kCropSide * kCropSide;
            r.validLeft = std::stoi(row[cL]);
            r.validTop = std::stoi(row[cT]);
            r.validRight = std::stoi(row[cR]);
            r.validBottom = std::stoi(row[cB]);
            r.srcSide = std::stof(row[cSide]);
            pack.records.push_back(std::move(r));
        }
    }
    return true;
}

FaceCrop faceCropOf(const FaceRecord& r) {
    // The face box [30, 66) has its centre at (30 + 66) / 2 = 48 and a side of 36.
    return FaceCrop{r.pixels, kCropSide, 48.0f, 48.0f, 36.0f, r.validLeft, r.validTop, r.validRight, r.validBottom};
}

int32_t boxCut(const FaceRecord& r) {
    // The largest overhang of the four sides counts, not their sum: validLeft 34 and validTop 32
    // with the other sides whole give 4.
    return std::max({0, r.validLeft - 30, r.validTop - 30, 66 - r.validRight, 66 - r.validBottom});
}

bool isHeldOutGroup(const std::string& source, const std::string& group) {
    // The source is part of the key, so equal group names in two sources are decided separately,
    // while all crops of one group land on the same side.
    const std::string key = source + "/" + group;
    return mixBits(hashName(key.data(), key.size())) % 10 == 0;
}

bool loadNegativeImages(const std::string& dir, std::vector<NegativeImage>& images, std::string& error) {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    if (!readTable(dir + "/neg.tsv", header, rows)) {
        error = "cannot read " + dir + "/neg.tsv";
        return false;
    }
    std::vector<uint8_t> tar;
    if (!readFile(dir + "/neg.tar", tar)) {
        error = "cannot read " + dir + "/neg.tar";
        return false;
    }
    const int cIdx = column(header, "idx"), cOff = column(header, "data_offset"), cSize = column(header, "data_size"),
              cSet = column(header, "set");
    if (std::min({cIdx, cOff, cSize, cSet}) < 0) {
        error = "unexpected columns in neg.tsv";
        return false;
    }
    for (const auto& row : rows) {
        const size_t offset = std::stoull(row[cOff]), size = std::stoull(row[cSize]);
        // The tar is not parsed: the table gives the position and size of each JPEG's bytes.
        if (offset + size > tar.size()) {
            error = "neg.tsv points outside neg.tar";
            return false;
        }
        int w = 0, h = 0, channels = 0;
        // The final 1 asks for a single grey channel whatever the file holds, so the result has w
        // * h bytes.
        uint8_t* pixels = stbi_load_from_memory(tar.data() + offset, static_cast<int>(size), &w, &h, &channels, 1);
        if (!pixels) {
            error = "cannot decode negative " + row[cIdx];
            return false;
        }
        NegativeImage n;
        n.index = std::stoi(row[cIdx]);
        n.set = row[cSet];
        n.image.rows = h;
        n.image.cols = w;
        n.image.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h);
        stbi_image_free(pixels);
        images.push_back(std::move(n));
    }
    return true;
}

bool isHeldOutNegative(int32_t index) { return mixBits(static_cast<uint64_t>(index) * 7919u + 17u) % 10 == 0; }
