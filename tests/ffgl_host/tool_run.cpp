/*
 * Runs programs as child processes, collecting their output, exit status and peak memory, and
 * makes the pictures that tests feed to them. Everything that starts a program ends up in runTool:
 * phonePhoto asks portraitPhoto for its source, both go through runFfmpeg, and the EXIF segment is
 * put into the finished JPEG afterwards. The gradient and noise pictures are computed in memory.
 * The tool paths are fixed when the tests are built.
 */
#include "tests/ffgl_host/tool_run.h"

#include "tests/support/exif_bytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>

ToolRun runTool(const std::vector<std::string>& argv, long long fileSizeLimit) {
    ToolRun run;
    int out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the tool; the copies dup2 makes do not
    // carry the flag and stay open. When a pipe cannot be made, the default result with status -1
    // goes back.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return run;
    // Built before the fork, so the child need not allocate memory. The pointers borrow from argv,
    // and execv needs the closing null.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        if (fileSizeLimit >= 0) {
            // Ignored, the signal leaves the failed write to report EFBIG; the setting survives exec.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(args[0], args.data());
        // Reached only when execv failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent; 127 is the shell's status for a command not found.
        _exit(127);
    }
    // A read reports end of file only once every write end is closed, so the loop below would
    // never finish if the parent kept its own.
    close(out[1]);
    close(err[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    // Both pipes are drained together: reading one to its end first could block forever once the
    // tool fills the other. poll skips negative descriptors, so -1 retires a finished pipe.
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    rusage usage{};
    // wait4 also returns the child's resource use, with ru_maxrss in kilobytes on Linux. A tool
    // ended by a signal gets status -1.
    wait4(pid, &status, 0, &usage);
    run.peakKilobytes = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

namespace {

// execv does not search PATH, so the search is done here. For "/a:/b" the candidates come from
// positions 0 to 2 and 3 to 5, then start becomes 6 and the loop ends; without a further colon,
// min turns npos into the string's length.
std::string programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "/usr/bin/" + name;
}

}  // namespace

// Returns void because ASSERT_EQ needs that. A failed assertion leaves this function only, so the
// callers still return their path.
void runFfmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv{programOnPath("ffmpeg"), "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ToolRun run = runTool(argv);
    ASSERT_EQ(run.status, 0) << "ffmpeg failed: " << run.err;
}

std::string portraitPhoto(const std::string& folder) {
    const std::string path = folder + "/portrait.png";
    runFfmpeg({"-i", "/usr/lib/python3/dist-packages/skimage/data/astronaut.png", "-vf", "crop=400:512:0:0", path});
    return path;
}

// `orientation` must be 1 to 8, as it indexes the table less one. For 6 the entry is transpose=2,
// a quarter turn to the left, which a viewer undoes by turning right.
std::string phonePhoto(const std::string& folder, int orientation) {
    // What undoes each orientation's turn: the sensor's picture.
    const char* stored[] = {"null", "hflip", "hflip,vflip", "vflip", "transpose=0", "transpose=2", "transpose=3",
                            "transpose=1"};
    const std::string n = std::to_string(orientation);
    const std::string plain = folder + "/stored_" + n + ".jpg", phone = folder + "/phone_" + n + ".jpg";
    runFfmpeg({"-i", portraitPhoto(folder), "-vf", stored[orientation - 1], "-q:v", "2", plain});
    exifbytes::writeFile(phone, exifbytes::withSegment(exifbytes::readFile(plain),
                                                       exifbytes::orientationSegment(static_cast<uint16_t>(orientation))));
    return phone;
}

imageio::Image gradientPicture(int width, int height, int shift) {
    imageio::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
            // Both sides must be at least 2, or the divisor is zero. At width 256 red equals x,
            // and a shift of 10 wraps 250 round to 4.
            p[0] = static_cast<unsigned char>((x * 255 / (width - 1) + shift) % 256);
            p[1] = static_cast<unsigned char>(y * 255 / (height - 1));
            p[2] = 128;
            p[3] = 255;
        }
    return image;
}

// The standard fixes the sequence of mt19937, so the same seed and size give the same picture.
imageio::Image noisePicture(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    imageio::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < image.rgba.size(); ++i)
        image.rgba[i] = (i % 4 == 3) ? 255 : static_cast<unsigned char>(random());
    return image;
}

#if defined(FFGL_HOST_PATH)
const char* hostPath() { return FFGL_HOST_PATH; }
const char* makeClipPath() { return MAKE_CLIP_PATH; }
const char* probePluginPath() { return PROBE_PLUGIN_PATH; }
#else
const char* hostPath() { return ""; }
const char* makeClipPath() { return ""; }
const char* probePluginPath() { return ""; }
#endif
// Outside the conditional: SENTINEX_PLUGIN_PATH must be defined in every build of these functions,
// while the other paths fall back to an empty string.
const char* sentinexPluginPath() { return SENTINEX_PLUGIN_PATH; }
