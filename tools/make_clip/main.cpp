// make_clip: writes the built-in sample clip, a numbered PNG sequence with a matching matte
// sequence, made deterministically from public-domain photos shipped by Debian's python3-skimage.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/argument_cursor.h"
#include "tools/common/image_io.h"
#include "tools/make_clip/clip_scene.h"

namespace {

const char* const kUsage =
    "usage: make_clip [--size WxH] [--frames N] [--data DIR] OUTDIR\n"
    "Writes OUTDIR/frame_0001.png … (opaque RGB) and OUTDIR/matte_0001.png … (grey: people white,\n"
    "background black) for a clip of N frames (default 240: 8 s at 30 fps) at WxH (default 1280x720).\n"
    "Three people cut from the photos in DIR (default /usr/lib/python3/dist-packages/skimage/data)\n"
    "move, pan and scale over a panned background. The same arguments give the same files.\n";

// Returns the status so that main can report and leave in one statement: 2 for a bad command line,
// 1 for a failure while working.
int fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "make_clip: %s\n", message.c_str());
    return status;
}

// Creates the missing parents too: "a/b" makes "a", then "a/b". An existing entry is accepted, and
// on failure errno is left for the caller's message.
bool makeDirectory(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            // The empty prefix before the leading slash of an absolute path is skipped.
            if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        if (i < path.size())
            partial += path[i];
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 1280, height = 720;
    long frames = 240;
    std::string dataDir = "/usr/lib/python3/dist-packages/skimage/data";
    std::string outDir, error;
    for (ArgumentCursor c = argumentCursor(argc, argv); nextArgument(c);) {
        const std::string& arg = c.name;
        bool ok = true;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--size") {
            ok = takeSize(c, width, height, 16, 8192, error);
        } else if (arg == "--frames") {
            ok = takeCount(c, frames, 100000, error);
        } else if (arg == "--data") {
            ok = takeValue(c, dataDir, error);
        } else if (!arg.empty() && arg[0] == '-') {
            // Must follow the known options. A folder whose name starts with a dash can be given
            // as "./-name".
            return fail("unknown option " + arg + " (see --help)", 2);
        } else if (outDir.empty()) {
            outDir = arg;
        } else {
            return fail("more than one output folder given", 2);
        }
        if (!ok)
            return fail(error, 2);
    }
    if (outDir.empty())
        return fail("no output folder given (see --help)", 2);

    Scene scene;
    // Loaded before the output folder is created, so missing photos leave no empty folder behind.
    if (!loadScene(dataDir, scene, error))
        return fail(error);
    if (!makeDirectory(outDir))
        return fail("cannot create " + outDir + ": " + std::strerror(errno));

    imageio::setPngCompression(2);
    // Frames are independent: every core takes the next one, and the files come out the same.
    std::atomic<long> next{0};
    // Guards the failure text while workers run; after the joins it is read without the lock.
    std::mutex failureMutex;
    std::string failure;
    // Each worker reuses its own two buffers and only reads the shared scene, so rendering needs
    // no lock.
    auto work = [&]() {
        imageio::Image frame, matte;
        frame.width = matte.width = static_cast<int>(width);
        frame.height = matte.height = static_cast<int>(height);
        frame.rgba.resize(static_cast<size_t>(width) * height * 4);
        matte.rgba.resize(frame.rgba.size());
        // The atomic increment gives each index to one worker only. File numbers are one higher,
        // so index 0 becomes frame_0001.
        for (long i = next++; i < frames; i = next++) {
            renderFrame(scene, static_cast<int>(i), static_cast<int>(frames), frame, matte);
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%04ld.png", i + 1);
            bool written = imageio::savePng(outDir + name, frame, 3);
            // The matte is tried only after its frame was saved, so name still holds the file that
            // failed.
            if (written) {
                std::snprintf(name, sizeof name, "/matte_%04ld.png", i + 1);
                written = imageio::savePng(outDir + name, matte, 1);
            }
            if (!written) {
                std::lock_guard<std::mutex> lock(failureMutex);
                failure = "cannot write " + outDir + name;
                // Moves the counter to the end, so the other workers stop after their current
                // frame.
                next = frames;
            }
        }
    };
    // hardware_concurrency may return 0 when the count is unknown; the clamp then gives one
    // worker, and at most eight.
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> workers;
    // Starts at 1 because this thread works as well: eight cores mean seven extra threads.
    for (unsigned k = 1; k < cores; ++k)
        workers.emplace_back(work);
    work();
    // Every worker must have finished before failure is read and the scene goes away.
    for (std::thread& w : workers)
        w.join();
    if (!failure.empty())
        return fail(failure);
    std::printf("make_clip: %ld frames of %dx%d in %s (frame_%%04d.png, matte_%%04d.png)\n", frames, width, height,
                outDir.c_str());
    return 0;
}
