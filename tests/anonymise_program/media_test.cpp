// What comes out beside the pictures: the input's sound and subtitles packet for packet, its frame
// timing, size, rotation and pixel format, for the kinds of file users have; no output at all for a
// truncated input; and segments that join back into one run.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/anonymise/camera_clip.h"
#include "tests/anonymise_program/program_run.h"

namespace {

// These three set every clip in the tests: 60 frames of 320 by 240 last two seconds, so frame i is
// shown at i/30 s. The segment times further down rely on that.
constexpr int clipWidth = 320, clipHeight = 240, clipFps = 30;

// Two seconds of a camera panning over the astronaut photograph: a face crosses the frame.
std::vector<std::vector<uint8_t>> panFrames(int count) {
    std::vector<std::vector<uint8_t>> frames;
    // The camera centre moves from photo column 80 towards 380 without reaching it: with 60 frames
    // the last one stands at 80 + 300 * 59 / 60 = 375. The float factor comes first, so the
    // division does not truncate.
    for (int i = 0; i < count; ++i)
        frames.push_back(cameraclip::render(
            {&cameraclip::photo("astronaut.png"), 80.0f + 300.0f * i / count, 150.0f, 0.7f}, clipWidth, clipHeight));
    return frames;
}

// The pan with its sound, made once per test binary.
const std::string& soundClip() {
    // Both statics are initialised once, on the first call, and the folder before the path that
    // needs it. They live until the program ends, so the returned reference stays valid for every
    // test.
    static const TempFolder folder("anonymise_sound");
    static const std::string path = [] {
        const std::string p = folder / "pan.mp4";
        writeClip(p, panFrames(2 * clipFps), clipWidth, clipHeight, clipFps, true);
        return p;
    }();
    return path;
}

std::vector<int64_t> framePts(const std::vector<DecodedPicture>& pictures) {
    std::vector<int64_t> pts;
    for (const DecodedPicture& p : pictures)
        pts.push_back(p.pts);
    return pts;
}

// Counts newline characters, so text without a closing newline counts one less than the lines
// seen: "a\nb" gives 1.
int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The video keeps size, rotation, pixel format and every frame's timestamp; every other stream is
// the same packets.
void expectSameTimingAndStreams(const std::string& input, const std::string& output) {
    const std::vector<StreamRecord> in = readStreams(input), out = readStreams(output);
    const std::vector<StreamRecord> inVideo = streamsOf(in, "video"), outVideo = streamsOf(out, "video");
    // The assertions on the stream count guard the [0] accesses below. A second video stream on
    // either side fails here too.
    ASSERT_EQ(inVideo.size(), 1u);
    ASSERT_EQ(outVideo.size(), 1u);
    EXPECT_EQ(outVideo[0].width, inVideo[0].width);
    EXPECT_EQ(outVideo[0].height, inVideo[0].height);
    EXPECT_EQ(outVideo[0].rotation, inVideo[0].rotation);
    EXPECT_EQ(outVideo[0].pixelFormat, inVideo[0].pixelFormat);
    // Comparing whole lists catches a dropped, repeated or reordered frame as well as a shifted
    // timestamp.
    EXPECT_EQ(framePts(decodeVideo(output)), framePts(decodeVideo(input)));
    for (const char* type : {"audio", "subtitle"}) {
        const std::vector<StreamRecord> a = streamsOf(in, type), b = streamsOf(out, type);
        // Equal counts keep b[i] within range. An input without sound gives two empty lists, so
        // its output must have no sound stream either.
        ASSERT_EQ(b.size(), a.size()) << type;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(b[i].codec, a[i].codec);
            EXPECT_EQ(b[i].num, a[i].num);
            EXPECT_EQ(b[i].den, a[i].den);
            // Compared as a bool, so a failure prints the two packet counts instead of the
            // contents of every packet.
            EXPECT_TRUE(b[i].packets == a[i].packets) << type << " stream " << i << ": " << a[i].packets.size()
                                                      << " packets in, " << b[i].packets.size() << " out";
        }
    }
}

TEST(AnonymiseMedia, SoundComesOutAsTheSamePacketsWithTheSameTiming) {
    const TempFolder folder("anonymise_sound_out");
    const std::string output = folder / "pan-anon.mp4";
    const ToolRun run = runAnonymise({"-i", soundClip(), "-o", output, "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    expectSameTimingAndStreams(soundClip(), output);
    const std::vector<StreamRecord> in = readStreams(soundClip()), out = readStreams(output);
    const PacketRecord lastIn = streamsOf(in, "audio")[0].packets.back(), lastOut = streamsOf(out, "audio")[0].packets.back();
    EXPECT_EQ(lastOut.pts + lastOut.duration, lastIn.pts + lastIn.duration) << "the sound lasts as long";
    // The input lives in another folder, so the output must be the only entry here.
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"pan-anon.mp4"}) << "no temporary file is left";
}

struct InputCase {
    const char* name;
    std::vector<std::vector<std::string>> steps;  // ffmpeg arguments; IN is the sound clip, PREV the step before
    const char* extension;
};

TEST(AnonymiseMedia, InputsUsersHaveKeepTheirTimingSizeAndStreams) {
    // The first case spaces its frames ever wider: N*N*40+N*300 gives timestamps 0, 340, 760,
    // 1260, with gaps of 340, 420, 500. Passthrough stops ffmpeg from evening them out by
    // repeating or dropping frames. The odd size needs 4:4:4, because 4:2:0 halves the colour
    // planes and libx264 refuses odd sizes there. Rotation takes two steps: the first turns the
    // pixels, the second only adds the metadata to a stream copy.
    const std::vector<InputCase> cases = {
        {"variable frame rate",
         {{"-i", "IN", "-vf", "setpts=N*N*40+N*300", "-fps_mode", "passthrough", "-c:v", "libx264", "-c:a", "copy"}},
         "mp4"},
        {"rotation metadata (a phone held upright)",
         {{"-i", "IN", "-vf", "transpose=1", "-c:v", "libx264", "-c:a", "copy"},
          {"-i", "PREV", "-c", "copy", "-metadata:s:v:0", "rotate=90"}},
         "mp4"},
        {"odd size in 4:4:4", {{"-i", "IN", "-vf", "scale=321:241", "-c:v", "libx264", "-pix_fmt", "yuv444p", "-c:a", "copy"}}, "mp4"},
        {"10-bit 4:4:4", {{"-i", "IN", "-c:v", "libx264", "-pix_fmt", "yuv444p10le", "-c:a", "copy"}}, "mkv"},
        {"no sound", {{"-i", "IN", "-an", "-c:v", "copy"}}, "mp4"},
        {"subtitles", {{"-i", "IN", "-i", "SUBTITLES", "-map", "0", "-map", "1", "-c", "copy", "-c:s", "srt"}}, "mkv"},
    };
    const TempFolder folder("anonymise_inputs");
    const std::string subtitles = folder / "words.srt";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // ffmpeg reads it. Both cues end within the clip's two seconds.
    std::ofstream(subtitles) << "1\n00:00:00,300 --> 00:00:01,200\nHello\n\n2\n00:00:01,400 --> 00:00:01,900\nBye\n";
    int n = 0;
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string previous = soundClip(), input;
        for (const std::vector<std::string>& step : c.steps) {
            // The counter runs on across cases, so no step writes over the file it reads: the
            // first case makes in0.mp4, the rotation case in1.mp4 and then in2.mp4 from it.
            input = folder / "in" + std::to_string(n++) + "." + c.extension;
            std::vector<std::string> args;
            // Only an argument that equals a placeholder as a whole is replaced; everything else
            // reaches ffmpeg as written.
            for (const std::string& a : step)
                args.push_back(a == "IN" ? soundClip() : a == "PREV" ? previous : a == "SUBTITLES" ? subtitles : a);
            args.push_back(input);
            runFfmpeg(args);
            previous = input;
        }
        const std::string output = input + "-anon." + c.extension;
        const ToolRun run = runAnonymise({"-i", input, "-o", output, "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        // The reference is the last step's file, not the sound clip, since the steps change
        // timing, size and streams.
        expectSameTimingAndStreams(input, output);
    }
}

TEST(AnonymiseMedia, TruncatedInputFailsInOneLineAndLeavesNoOutput) {
    const TempFolder folder("anonymise_truncated");
    struct Cut {
        const char* name;
        std::vector<std::string> remux;
        const char* extension;
    };
    // The layouts fail at different moments. With the index first, the front half can still
    // describe frames whose data is gone; with the index last, the cut always removes its end.
    // Matroska stores its data in clusters that can be read up to the cut.
    const std::vector<Cut> cuts = {
        {"MP4 with its index first", {"-c", "copy", "-movflags", "+faststart"}, "mp4"},
        {"MP4 with its index last", {"-c", "copy"}, "mp4"},
        {"Matroska", {"-c", "copy"}, "mkv"},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const std::string whole = folder / "whole." + cut.extension;
        std::vector<std::string> args{"-i", soundClip()};
        args.insert(args.end(), cut.remux.begin(), cut.remux.end());
        args.push_back(whole);
        runFfmpeg(args);
        std::ifstream in(whole, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A fresh folder for each cut keeps the whole file, and what earlier cuts left, out of the
        // listing checked at the end.
        const TempFolder outFolder("anonymise_truncated_out");
        const std::string cutPath = outFolder / "cut." + cut.extension;
        std::ofstream(cutPath, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        // A tracks file is asked for as well, so the listing below shows that neither output
        // remains after the failure.
        const ToolRun run = runAnonymise({"-i", cutPath, "-o", outFolder / "out.mp4", "--tracks",
                                          outFolder / "boxes.csv", "--quiet"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find("cut." + std::string(cut.extension)), std::string::npos) << run.err;
        EXPECT_EQ(folderEntries(outFolder.path()), std::vector<std::string>{"cut." + std::string(cut.extension)});
    }
}

// The sound stream of a file, every packet's timing and bytes.
std::vector<PacketRecord> soundPackets(const std::string& path) {
    const std::vector<StreamRecord> sound = streamsOf(readStreams(path), "audio");
    // A file without sound gives an empty list instead of an access past the end; the caller
    // checks for that.
    return sound.empty() ? std::vector<PacketRecord>{} : sound[0].packets;
}

TEST(AnonymiseMedia, SegmentsJoinedWithFfmpegEqualOneRun) {
    const TempFolder folder("anonymise_segments");
    // Lossless, so that frames encoded in different runs compare exactly.
    const std::vector<std::string> lossless{"--quality", "0", "--quiet"};
    // ASSERT_EQ returns from the function it stands in, so this lambda must return void, and a
    // failure inside it leaves the lambda only.
    auto anonymise = [&](const std::string& out, std::vector<std::string> extra) {
        std::vector<std::string> args{"-i", soundClip(), "-o", folder / "" + out};
        args.insert(args.end(), lossless.begin(), lossless.end());
        args.insert(args.end(), extra.begin(), extra.end());
        const ToolRun run = runAnonymise(args);
        ASSERT_EQ(run.status, 0) << run.err;
    };
    anonymise("whole.mp4", {});
    // The cuts fall exactly on frames: 0.8 s is frame 24 and 1.5 s is frame 45. The parts should
    // hold frames 0 to 23, 24 to 44 and 45 to 59, that is 24 + 21 + 15 = 60. A frame lost or
    // doubled at a joint changes that sum.
    anonymise("part1.mp4", {"--duration", "0.8"});
    anonymise("part2.mp4", {"--start", "0.8", "--duration", "0.7"});
    anonymise("part3.mp4", {"--start", "1.5"});
    // The list the README gives: each part's start as its in point, each length as its duration.
    std::ofstream(folder / "parts.txt") << "file 'part1.mp4'\nduration 0.8\n"
                                            "file 'part2.mp4'\ninpoint 0.8\nduration 0.7\n"
                                            "file 'part3.mp4'\ninpoint 1.5\n";
    // Stream copy keeps the frames and packets as the parts encoded them, so a difference found
    // below is not from a new encoding.
    runFfmpeg({"-f", "concat", "-safe", "0", "-i", folder / "parts.txt", "-c", "copy", "-copyts",
               folder / "joined.mp4"});

    const std::vector<DecodedPicture> whole = decodeVideo(folder / "whole.mp4");
    const std::vector<DecodedPicture> joined = decodeVideo(folder / "joined.mp4");
    ASSERT_EQ(joined.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(joined[i].pts, whole[i].pts) << "frame " << i;
        EXPECT_TRUE(joined[i].rgba == whole[i].rgba) << "frame " << i << " differs";
    }
    std::vector<PacketRecord> wholeSound = soundPackets(folder / "whole.mp4");
    std::vector<PacketRecord> joinedSound = soundPackets(folder / "joined.mp4");
    ASSERT_EQ(joinedSound.size(), wholeSound.size());
    // The call to back() below needs at least one packet, and two empty lists would otherwise
    // compare equal and prove nothing.
    ASSERT_FALSE(wholeSound.empty());
    // ffmpeg's join gives the very last packet its full length: the end trim is the joiner's.
    joinedSound.back().duration = wholeSound.back().duration;
    EXPECT_TRUE(joinedSound == wholeSound);
}

}  // namespace
