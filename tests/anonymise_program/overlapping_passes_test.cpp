// Clips long enough that the second pass draws and writes while the first is still reading: the
// output keeps every frame and its timing and is the same on every run, and a failure or an
// interruption after writing began leaves nothing behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/anonymise/camera_clip.h"
#include "tests/anonymise_program/program_run.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

constexpr int clipWidth = 400, clipHeight = 224, clipFps = 30, clipSeconds = 7;

// Seven seconds: a slow pan over one photograph, a cut to a fast pan over another, a cut to a third
// with a zoom. The tracks of its start are final long before its end is read.
const std::string& longClip() {
    static const TempFolder folder("anonymise_long");
    static const std::string path = [] {
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < clipSeconds * clipFps; ++i) {
            cameraclip::View v{&cameraclip::photo("astronaut.png"), 120.0f + 2.0f * i, 160.0f, 1.4f};
            if (i >= 60 && i < 120)
                v = {&cameraclip::photo("coffee.png"), 100.0f + 9.0f * (i % 40), 200.0f, 1.2f};
            if (i >= 120)
                v = {&cameraclip::photo("chelsea.png"), 200.0f, 150.0f, 0.9f + 0.01f * (i - 120)};
            frames.push_back(cameraclip::render(v, clipWidth, clipHeight));
        }
        const std::string p = folder / "long.mp4";
        writeClip(p, frames, clipWidth, clipHeight, clipFps, true);
        return p;
    }();
    return path;
}

std::vector<int64_t> framePts(const std::string& path) {
    std::vector<int64_t> pts;
    for (const DecodedPicture& p : decodeVideo(path))
        pts.push_back(p.pts);
    return pts;
}

std::vector<PacketRecord> packetsOf(const std::string& path, const char* type) {
    const std::vector<StreamRecord> streams = streamsOf(readStreams(path), type);
    return streams.empty() ? std::vector<PacketRecord>{} : streams[0].packets;
}

std::string wholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The frames before `end` that hold a box in a tracks file (CSV, the frame first on every line).
int framesWithBoxes(const std::string& csv, int end) {
    std::set<int> frames;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        const int frame = std::atoi(line.c_str());
        if (frame < end)
            frames.insert(frame);
    }
    return static_cast<int>(frames.size());
}

TEST(AnonymiseOverlappingPasses, EveryFrameInOrderWithItsTimingTheSameOnEveryRun) {
    const TempFolder tempFolder("anonymise_long_runs");
    const std::string folder = tempFolder.path();
    for (const std::string name : {"a", "b"}) {
        const ToolRun run = runAnonymise({"-i", longClip(), "-o", folder + "/" + name + ".mp4", "--tracks",
                                          folder + "/" + name + ".csv", "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(framePts(folder + "/a.mp4"), framePts(longClip()));
    EXPECT_TRUE(packetsOf(folder + "/a.mp4", "audio") == packetsOf(longClip(), "audio"));
    // However the two passes' threads met, the same pictures and the same boxes.
    EXPECT_TRUE(packetsOf(folder + "/a.mp4", "video") == packetsOf(folder + "/b.mp4", "video"));
    EXPECT_EQ(wholeFile(folder + "/a.csv"), wholeFile(folder + "/b.csv"));
    // The astronaut, the one person in the clip, has a box in every frame of her two seconds.
    EXPECT_EQ(framesWithBoxes(wholeFile(folder + "/a.csv"), 2 * clipFps), 2 * clipFps) << "the face was not found";
}

// The clip's cup and cat draw weak detections that look like texture: hidden by default, covered with
// --cover-weak, and the astronaut keeps her box in every frame either way.
TEST(AnonymiseOverlappingPasses, CoveringWeakTracksAddsTheTextureLikeBoxes) {
    const TempFolder tempFolder("anonymise_cover_weak");
    const std::string folder = tempFolder.path();
    std::string tracks[2];
    for (int coverWeak = 0; coverWeak < 2; ++coverWeak) {
        std::vector<std::string> args = {"-i", longClip(), "-o", folder + "/out.mp4", "--tracks", folder + "/t.csv",
                                         "--quiet"};
        if (coverWeak)
            args.push_back("--cover-weak");
        const ToolRun run = runAnonymise(args);
        ASSERT_EQ(run.status, 0) << run.err;
        tracks[coverWeak] = wholeFile(folder + "/t.csv");
        EXPECT_EQ(framesWithBoxes(tracks[coverWeak], 2 * clipFps), 2 * clipFps) << "cover weak: " << coverWeak;
    }
    EXPECT_GT(lineCount(tracks[1]), lineCount(tracks[0]));
}

TEST(AnonymiseOverlappingPasses, AFailureAfterWritingBeganLeavesNoOutput) {
    struct Case {
        const char* name;
        bool truncateInput;       // the input ends early: the first pass fails near its end
        double diskShare;         // > 0: the disk fills at this share of the clip's size, the second pass writing
        const char* says;
    };
    const std::vector<Case> cases = {
        {"input cut off near its end", true, 0.0, "truncated"},
        {"the disk full while writing", false, 0.3, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder inTemp("anonymise_long_fail_in"), outTemp("anonymise_long_fail_out");
        const std::string inFolder = inTemp.path(), outFolder = outTemp.path();
        std::string input = longClip();
        if (c.truncateInput) {
            // Matroska: readable up to where it stops, so the first pass gets far.
            input = inFolder + "/cut.mkv";
            runFfmpeg({"-i", longClip(), "-c", "copy", inFolder + "/whole.mkv"});
            const std::string bytes = wholeFile(inFolder + "/whole.mkv");
            std::ofstream(input, std::ios::binary) << bytes.substr(0, bytes.size() * 9 / 10);
        }
        const ToolRun run = runTool({ANONYMISE_PATH, "-i", input, "-o", outFolder + "/out.mkv", "--tracks",
                                     outFolder + "/boxes.csv", "--quiet"},
                                    c.diskShare > 0.0 ? static_cast<long long>(c.diskShare * wholeFile(longClip()).size()) : -1);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(folderEntries(outFolder).empty()) << folderEntries(outFolder).size() << " entries left";
    }
}

long long largestEntry(const std::string& folder) {
    long long largest = 0;
    for (const std::string& name : folderEntries(folder)) {
        struct stat s {};
        if (stat((folder + "/" + name).c_str(), &s) == 0)
            largest = std::max<long long>(largest, s.st_size);
    }
    return largest;
}

TEST(AnonymiseOverlappingPasses, AnInterruptionWritesNothing) {
    struct Case {
        const char* name;
        long long writtenBytes;  // interrupted once the output holds this much
    };
    const std::vector<Case> cases = {
        // The output is opened before either pass: the first pass reads, the second waits for tracks.
        {"while the first pass reads and the second waits", 0},
        // Frames in the file: the second pass draws, seconds of the clip behind the first.
        {"while both passes run", 16 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder outTemp("anonymise_long_interrupted"), errTemp("anonymise_long_interrupted_err");
        const std::string outFolder = outTemp.path(), errPath = errTemp / "err.txt";
        // An encoder that holds back no frames, so that the file grows as frames are drawn.
        const std::vector<std::string> args{ANONYMISE_PATH,   "-i", longClip(), "-o", outFolder + "/out.mp4",
                                            "--codec-option", "tune=zerolatency", "--quiet"};
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        bool exited = false;
        while (!exited && (folderEntries(outFolder).empty() || largestEntry(outFolder) < c.writtenBytes) &&
               std::chrono::steady_clock::now() < giveUp) {
            exited = waitpid(pid, &status, WNOHANG) == pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(exited) << "the run ended before it could be interrupted";
        kill(pid, SIGINT);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = wholeFile(errPath);
        EXPECT_NE(err.find("interrupted"), std::string::npos) << err;
        EXPECT_EQ(lineCount(err), 1) << err;
        EXPECT_TRUE(folderEntries(outFolder).empty()) << folderEntries(outFolder).size() << " entries left";
    }
}

}  // namespace
