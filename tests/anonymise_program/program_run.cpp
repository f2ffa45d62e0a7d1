/*
 * Starts the program under test and turns media files into plain values that tests compare with
 * ==. There are two ways back from a file: readStreams copies the stored packets' timing and a
 * hash of their bytes without decoding, while decodeVideo pulls frames through MediaReader and
 * converts them to RGBA. In the other direction writeClip saves pictures and has ffmpeg encode
 * them. A file that cannot be opened is recorded as a test failure and gives an empty list, so
 * callers carry on and must expect one.
 */
#include "tests/anonymise_program/program_run.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "anonymise/media_reader.h"

extern "C" {
#include <libavutil/pixdesc.h>
}
#include "tools/common/image_io.h"

namespace {

// FNV-1a over the bytes.
uint64_t hashBytes(const uint8_t* data, size_t size) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

}  // namespace

// The program's path goes first as argv[0]; `args` holds only what follows it.
ToolRun runAnonymise(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ANONYMISE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return runTool(argv);
}

std::vector<StreamRecord> readStreams(const std::string& path) {
    std::vector<StreamRecord> streams;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return streams;
    }
    // Fills in parameters the container's header may lack. The packets it reads ahead are buffered
    // and still come out of av_read_frame, so none is lost to the loop below.
    avformat_find_stream_info(format, nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* s = format->streams[i];
        StreamRecord r;
        const char* type = av_get_media_type_string(s->codecpar->codec_type);
        r.type = type ? type : "unknown";
        r.codec = avcodec_get_name(s->codecpar->codec_id);
        r.num = s->time_base.num;
        r.den = s->time_base.den;
        r.width = s->codecpar->width;
        r.height = s->codecpar->height;
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(s->codecpar->format));
            r.pixelFormat = name ? name : "";
            // The rotation comes from a second, separate opening of the file by MediaReader; if
            // that fails, it stays 0 and no failure is recorded.
            MediaReader probe;
            std::string error;
            if (probe.open(path, 30.0, error))
                r.rotation = probe.info().rotation;
        }
        streams.push_back(r);
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        // One record was pushed for each stream in order, so stream_index is also the index in
        // `streams`.
        streams[packet->stream_index].packets.push_back(
            {packet->pts, packet->dts, packet->duration, packet->size, hashBytes(packet->data, packet->size)});
        // Drops the packet's data before the next read reuses the packet; the hash has been taken
        // by then.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return streams;
}

std::vector<StreamRecord> streamsOf(const std::vector<StreamRecord>& streams, const std::string& type) {
    std::vector<StreamRecord> of;
    for (const StreamRecord& s : streams)
        if (s.type == type)
            of.push_back(s);
    return of;
}

std::vector<DecodedPicture> decodeVideo(const std::string& path) {
    std::vector<DecodedPicture> pictures;
    MediaReader reader;
    std::string error;
    if (!reader.open(path, 30.0, error)) {
        ADD_FAILURE() << error;
        return pictures;
    }
    RgbaConverter converter;
    DecodedFrame frame;
    for (;;) {
        const MediaReader::Read read = reader.next(frame, nullptr, error);
        if (read != MediaReader::Read::Frame) {
            // Anything but a frame ends the loop, and only End passes; after a read error the
            // pictures decoded so far are still returned.
            EXPECT_EQ(read, MediaReader::Read::End) << error;
            break;
        }
        DecodedPicture p;
        p.pts = frame.pts;
        p.width = frame.frame->width;
        p.height = frame.frame->height;
        p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
        converter.convert(frame.frame, p.rgba.data(), false);
        pictures.push_back(std::move(p));
    }
    return pictures;
}

// ASSERT_TRUE returns from this function alone: after a failed save no clip is written, but the
// caller runs on.
void writeClip(const std::string& path, const std::vector<std::vector<uint8_t>>& frames, int width, int height,
               int fps, bool withSound) {
    const TempFolder folder("clip_frames");
    for (size_t i = 0; i < frames.size(); ++i) {
        imageio::Image image;
        image.width = width;
        image.height = height;
        image.rgba = frames[i];
        char name[32];
        // Must match the pattern given to ffmpeg below, numbered from zero: 210 frames become
        // f_0000.png to f_0209.png.
        std::snprintf(name, sizeof name, "/f_%04zu.png", i);
        ASSERT_TRUE(imageio::savePng(folder.path() + name, image, 3));
    }
    std::vector<std::string> args{"-framerate", std::to_string(fps), "-i", folder / "f_%04d.png"};
    // The cast keeps the fraction: 100 frames at 30 fps last 3.33 seconds, not 3, so the tone is
    // as long as the pictures.
    const double seconds = static_cast<double>(frames.size()) / fps;
    if (withSound)
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" +
                                                           std::to_string(seconds)});
    args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "15"});
    if (withSound)
        args.insert(args.end(), {"-c:a", "aac", "-shortest"});
    args.push_back(path);
    runFfmpeg(args);
}

// A folder that cannot be opened gives the same empty list as an empty one. readdir promises no
// order, hence the sort.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}
