/*
 * Runs libobs in the test process and reads its picture back. startObs opens the X display, starts
 * libobs, sets up video and then loads the modules; any failure returns false with the reason in
 * `error`. An OutputGrabber counts frames from a render callback, so that waitFrames can sleep
 * until enough have passed before latest copies the main texture to memory. Grabbers have to live
 * between startObs and stopObs, because they register with the running libobs.
 */
#include "obs_session.h"

#include <X11/Xlib.h>
#include <obs-nix-platform.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Opened by startObs and closed by stopObs; libobs borrows it in between.
Display* display = nullptr;

bool loadModule(const std::string& bin, const std::string& data, std::string& error) {
    obs_module_t* module = nullptr;
    const int result = obs_open_module(&module, bin.c_str(), data.c_str());
    if (result != MODULE_SUCCESS) {
        error = "cannot open " + bin + " (" + std::to_string(result) + ")";
        return false;
    }
    // Opening only loads the binary and finds its entry points; the module registers its sources
    // and filters during this call.
    if (!obs_init_module(module)) {
        error = bin + " failed to initialise";
        return false;
    }
    return true;
}

}  // namespace

// OBS's own search of its plugin folders, as at start-up, with ROOT's copies of the system folders
// added; what it finds under ROOT is loaded (the system's own plugins stay where they are).
bool loadInstalledModules(const std::string& root, std::string& error) {
    // %module% stays literal here: OBS puts each module's name in its place while searching.
    const std::string bin = root + OBS_SYSTEM_PLUGIN_DIR, data = root + OBS_SYSTEM_DATA_DIR "/%module%";
    obs_add_module_path(bin.c_str(), data.c_str());
    struct Found {
        std::string root;
        std::vector<std::pair<std::string, std::string>> modules;  // binary, data folder
    } found{root, {}};
    // A C callback cannot capture, so the root and the result list travel through `param`.
    obs_find_modules2(
        [](void* param, const obs_module_info2* info) {
            auto* f = static_cast<Found*>(param);
            // rfind from position 0 is a prefix test. The added slash keeps root "/tmp/a" from
            // matching "/tmp/ab/x.so".
            if (std::string(info->bin_path).rfind(f->root + "/", 0) == 0)
                f->modules.emplace_back(info->bin_path, info->data_path ? info->data_path : "");
        },
        &found);
    if (found.modules.size() != 1) {
        error = "OBS found " + std::to_string(found.modules.size()) + " modules in " + bin + " instead of ours";
        return false;
    }
    return loadModule(found.modules[0].first, found.modules[0].second, error);
}

bool startObs(uint32_t width, uint32_t height, std::string& error, const std::string& modulePath,
              const std::string& installedUnder) {
    display = XOpenDisplay(nullptr);
    if (!display) {
        error = "no X display (run under xvfb-run)";
        return false;
    }
    // libobs reads the platform and display while it starts, so both are set before obs_startup.
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(display);
    if (!obs_startup("en-US", nullptr, nullptr)) {
        error = "obs_startup failed";
        return false;
    }
    obs_video_info video{};
    video.graphics_module = "libobs-opengl";
    video.fps_num = 30;
    video.fps_den = 1;
    // With equal base and output sizes nothing is rescaled, and latest() returns pictures of the
    // requested size.
    video.base_width = video.output_width = width;
    video.base_height = video.output_height = height;
    video.output_format = VIDEO_FORMAT_RGBA;
    video.colorspace = VIDEO_CS_709;
    video.range = VIDEO_RANGE_FULL;
    video.gpu_conversion = true;
    video.scale_type = OBS_SCALE_BILINEAR;
    if (const int result = obs_reset_video(&video); result != OBS_VIDEO_SUCCESS) {
        error = "obs_reset_video failed (" + std::to_string(result) + ")";
        return false;
    }
    const std::string system = OBS_SYSTEM_PLUGIN_DIR;
    // Provides the "image_source" type that createImageSource asks for.
    if (!loadModule(system + "/image-source.so", OBS_SYSTEM_DATA_DIR "/image-source", error))
        return false;
    // `installedUnder` wins when `modulePath` is given too.
    if (!installedUnder.empty())
        return loadInstalledModules(installedUnder, error);
    return loadModule(modulePath.empty() ? SENTINEX_OBS_MODULE : modulePath, SENTINEX_OBS_DATA, error);
}

void stopObs() {
    // libobs still uses the display while it shuts down, so the connection closes after it.
    obs_shutdown();
    if (display)
        XCloseDisplay(display);
    display = nullptr;
}

std::string sentinexFilterId() {
    const char* id = nullptr;
    // The enumeration returns false past the last type, which ends the loop.
    for (size_t i = 0; obs_enum_filter_types(i, &id); ++i)
        if (std::strstr(id, "sentinex"))
            return id;
    return {};
}

// The caller owns the returned reference and must release it.
obs_source_t* createImageSource(const char* name, const std::string& path) {
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "file", path.c_str());
    obs_source_t* source = obs_source_create("image_source", name, settings, nullptr);
    obs_data_release(settings);
    return source;
}

OutputGrabber::OutputGrabber() { obs_add_main_render_callback(count, this); }

// Removal matches on both function and pointer, so these must equal the constructor's.
OutputGrabber::~OutputGrabber() { obs_remove_main_render_callback(count, this); }

// Called by OBS's graphics thread, hence the lock around the counter.
void OutputGrabber::count(void* param, uint32_t, uint32_t) {
    auto* self = static_cast<OutputGrabber*>(param);
    std::lock_guard<std::mutex> lock(self->mutex_);
    ++self->frames_;
    self->arrived_.notify_all();
}

bool OutputGrabber::waitFrames(uint64_t count, double timeoutSeconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Frames counted before the call do not help: with frames_ at 10 and `count` 3, the wait ends
    // at 13.
    const uint64_t target = frames_ + count;
    return arrived_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return frames_ >= target; });
}

// Returns an empty vector when there is no texture, its format is neither RGBA nor BGRA, or
// mapping fails. width() and height() describe the picture only after this call.
std::vector<uint8_t> OutputGrabber::latest() {
    std::vector<uint8_t> rgba;
    obs_enter_graphics();
    gs_texture_t* texture = obs_get_main_texture();
    const gs_color_format format = texture ? gs_texture_get_color_format(texture) : GS_UNKNOWN;
    if (format == GS_RGBA || format == GS_BGRA) {
        width_ = gs_texture_get_width(texture);
        height_ = gs_texture_get_height(texture);
        gs_stagesurf_t* stage = gs_stagesurface_create(width_, height_, format);
        gs_stage_texture(stage, texture);
        uint8_t* data = nullptr;
        uint32_t lineSize = 0;
        if (gs_stagesurface_map(stage, &data, &lineSize)) {
            rgba.resize(size_t{width_} * height_ * 4);
            // Mapped rows may be padded: at width 100 a row holds 400 bytes, but with a lineSize
            // of 512 row 2 is read from 1024 and written to 800.
            for (uint32_t y = 0; y < height_; ++y)
                std::memcpy(&rgba[size_t{y} * width_ * 4], data + size_t{y} * lineSize, size_t{width_} * 4);
            gs_stagesurface_unmap(stage);
        }
        gs_stagesurface_destroy(stage);
    }
    obs_leave_graphics();
    // Swapping bytes 0 and 2 turns B, G, R, A into R, G, B, A.
    if (format == GS_BGRA)
        for (size_t i = 0; i < rgba.size(); i += 4)
            std::swap(rgba[i], rgba[i + 2]);
    return rgba;
}

std::string skimagePicture(const char* file) {
    return std::string("/usr/lib/python3/dist-packages/skimage/data/") + file;
}
