// Outputs that could not be written whole fail the run: one line on stderr, a non-zero exit, and no
// file left that looks complete, whether the file system filled up, a file size limit stopped the
// writes or the encoder reported the failure in its log and exited with status 0.
#include <dirent.h>
#include <sys/mount.h>
#include <unistd.h>

#include <vector>

#include "tests/ffgl_host/host_test_fixture.h"

namespace {

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

struct OutputCase {
    const char* output;   // in the output folder
    const char* message;  // beside the system's reason
};

const std::vector<OutputCase> kOutputs = {
    {"f_%04d.png", "cannot write "},
    {"still.png", "cannot write "},
    {"clip.mkv", "ffmpeg "},
    {"clip.mp4", "ffmpeg "},
};

}  // namespace

class HostOutputTest : public HostTest {
protected:
    void TearDown() override {
        for (const std::string& m : mounts)
            umount2(m.c_str(), MNT_DETACH);
    }

    // 24 frames of 192 x 128 noise: each PNG about 74 KB, more than the full disks below hold.
    std::string noiseSequence() {
        for (int i = 1; i <= 24; ++i)
            writePicture("n_" + std::to_string(i) + ".png", noisePicture(192, 128, static_cast<unsigned>(i)));
        return folder() + "/n_%d.png";
    }

    // A file system of 64 KB on a new folder; empty when this process may not mount one (not root).
    std::string smallFileSystem(const std::string& name) {
        const std::string path = folder() + "/" + name;
        if (mkdir(path.c_str(), 0700) != 0 || mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") != 0)
            return {};
        mounts.push_back(path);
        return path;
    }

    ToolRun host(const std::string& input, const std::string& output, long long fileSizeLimit = -1) {
        return runTool({hostPath(), sentinexPluginPath(), "--no-pace", "--quiet", "-i", input, "-o", output},
                       fileSizeLimit);
    }

    // Every output of the table, into a folder of its own from `makeFolder`, must fail with one line
    // that gives the system's `reason`, and leave nothing behind.
    template <typename MakeFolder>
    void expectEveryOutputFails(MakeFolder makeFolder, long long fileSizeLimit, const char* reason) {
        const std::string input = noiseSequence();
        for (const OutputCase& c : kOutputs) {
            const std::string out = makeFolder(std::to_string(&c - kOutputs.data()));
            ASSERT_FALSE(out.empty());
            const ToolRun run = host(input, out + "/" + c.output, fileSizeLimit);
            EXPECT_EQ(run.status, 1) << c.output << ": " << run.err;
            EXPECT_EQ(lineCount(run.err), 1) << run.err;
            EXPECT_EQ(run.err.rfind(std::string("ffgl_host: ") + c.message, 0), 0u) << run.err;
            EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
            for (const std::string& name : filesIn(out))
                ADD_FAILURE() << c.output << " left " << name;
        }
    }

    std::vector<std::string> mounts;
};

TEST_F(HostOutputTest, AFullFileSystemFailsTheRunWithOneLineAndLeavesNoFileThatLooksDone) {
    if (smallFileSystem("probe").empty())
        GTEST_SKIP() << "mounting a small file system needs root";
    expectEveryOutputFails([this](const std::string& n) { return smallFileSystem("full_" + n); }, -1,
                           "No space left on device");
}

TEST_F(HostOutputTest, AFileSizeLimitFailsTheRunAsAFullDiskDoes) {
    auto plainFolder = [this](const std::string& n) {
        const std::string out = folder() + "/limited_" + n;
        return mkdir(out.c_str(), 0700) == 0 ? out : std::string();
    };
    expectEveryOutputFails(plainFolder, 50000, "File too large");
}

TEST_F(HostOutputTest, OutputsThatFitAreWrittenUnderTheirOwnNamesOnly) {
    const std::string input = noiseSequence();
    const std::string out = folder() + "/roomy";
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    for (const OutputCase& c : kOutputs) {
        const ToolRun run = host(input, out + "/" + c.output);
        EXPECT_EQ(run.status, 0) << c.output << ": " << run.err;
    }
    std::vector<std::string> names = filesIn(out);
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 27u);  // 24 frames, the still and two videos
    EXPECT_EQ(names[0], "clip.mkv");
    EXPECT_EQ(names[1], "clip.mp4");
    EXPECT_EQ(names[2], "f_0001.png");
    EXPECT_EQ(names[26], "still.png");
}
