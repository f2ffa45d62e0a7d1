// What the filter costs OBS's render thread against a frame of our headless host, for the same
// picture and settings, measured side by side in one run (rounds alternate; medians).
//
// OBS side: the picture source with and without the filter is rendered into a texture on OBS's
// graphics context. Host side: build/tools/ffgl_host runs the
// same picture for the same number of frames without pacing; its frame includes the upload of the
// picture, as OBS's includes drawing the source.
#include <GL/gl.h>
#include <obs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "obs/tests/obs_session.h"

namespace {

constexpr uint32_t kSize = 512;  // the astronaut photograph
constexpr int kRounds = 7;
constexpr int kFrames = 40;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Milliseconds per frame of rendering `source` into a texture on OBS's context: frames back to back
// and one glFinish at the end, as the headless host runs its frames, so both may overlap the
// rasteriser's work with the next frame's calls.
double obsFrameMs(obs_source_t* source, gs_texrender_t* target) {
    obs_enter_graphics();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        gs_texrender_reset(target);
        if (gs_texrender_begin(target, kSize, kSize)) {
            gs_ortho(0.0f, float(kSize), 0.0f, float(kSize), -100.0f, 100.0f);
            obs_source_video_render(source);
            gs_texrender_end(target);
        }
    }
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    obs_leave_graphics();
    return ms / kFrames;
}

// Milliseconds per frame of the headless host over the same picture; negative on failure.
double hostFrameMs(const std::string& picture) {
    const std::string command = std::string(FFGL_HOST_PATH) + " " + SENTINEX_PLUGIN_PATH + " -i " + picture +
                                " --no-pace --frames " + std::to_string(kFrames) +
                                " --set 'Censor=Inside Boxes' --set 'Censor Type=Black Bar' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1.0;
    char line[512];
    double seconds = -1.0;
    long frames = 0;
    while (std::fgets(line, sizeof line, pipe)) {
        int w = 0, h = 0;
        if (std::sscanf(line, "ffgl_host: %ld frames at %dx%d in %lf s", &frames, &w, &h, &seconds) == 4)
            break;
    }
    pclose(pipe);
    return seconds > 0.0 && frames > 0 ? 1000.0 * seconds / double(frames) : -1.0;
}

}  // namespace

int main() {
    std::string error;
    if (!startObs(kSize, kSize, error)) {
        std::fprintf(stderr, "obs_filter_bench: %s\n", error.c_str());
        return 1;
    }
    const std::string picture = skimagePicture("astronaut.png");
    obs_source_t* plain = createImageSource("plain", picture);
    obs_source_t* filtered = createImageSource("filtered", picture);
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "Censor", "Inside Boxes");
    obs_data_set_string(settings, "Censor Type", "Black Bar");
    obs_source_t* filter = obs_source_create(sentinexFilterId().c_str(), "lens", settings, nullptr);
    obs_data_release(settings);
    obs_source_filter_add(filtered, filter);
    obs_enter_graphics();
    gs_texrender_t* target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
    obs_leave_graphics();

    obsFrameMs(filtered, target);  // instantiation, shader compilation and the first detection
    std::vector<double> host, withFilter, without;
    for (int round = 0; round < kRounds; ++round) {
        host.push_back(hostFrameMs(picture));
        withFilter.push_back(obsFrameMs(filtered, target));
        without.push_back(obsFrameMs(plain, target));
    }
    const double h = median(host), f = median(withFilter), p = median(without);
    std::printf("picture %ux%u, %d rounds of %d frames, median ms per frame (LP_NUM_THREADS=%s)\n", kSize, kSize, kRounds, kFrames,
                std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "default");
    std::printf("  headless host frame (upload + effect)       %8.2f ms\n", h);
    std::printf("  OBS: source with the filter                 %8.2f ms\n", f);
    std::printf("  OBS: source without the filter              %8.2f ms\n", p);
    std::printf("  OBS: the filter's own cost                  %8.2f ms\n", f - p);
    std::printf("ratio OBS filtered source / host frame: %.2f\n", h > 0 ? f / h : 0.0);
    std::printf("ratio OBS filter cost / host frame:     %.2f\n", h > 0 ? (f - p) / h : 0.0);

    obs_enter_graphics();
    gs_texrender_destroy(target);
    obs_leave_graphics();
    obs_source_filter_remove(filtered, filter);
    obs_source_release(filter);
    obs_source_release(filtered);
    obs_source_release(plain);
    stopObs();
    return h > 0 ? 0 : 1;
}
