#include "sentinex_filter.h"

#include <graphics/vec4.h>

#include <mutex>
#include <string>
#include <vector>

#include "effect_instance.h"
#include "effect_library.h"
#include "gl_state_guard.h"
#include "parameter_properties.h"

namespace {

struct SentinexFilter {
    obs_source_t* context = nullptr;
    gs_texrender_t* input = nullptr;   // the filtered source at its own size
    gs_texrender_t* output = nullptr;  // what the effect drew (plain RGBA: sRGB targets are slow to draw into)
    EffectInstance instance;
    bool refused = false;  // the effect would not instantiate: pass the picture through

    // Settings arrive on the UI thread and are taken by the graphics thread.
    std::mutex valuesMutex;
    std::vector<float> values;
};

const char* filterName(void*) { return obs_module_text("SentinexLens"); }

void updateFilter(void* data, obs_data_t* settings) {
    auto* filter = static_cast<SentinexFilter*>(data);
    std::vector<float> values = parameterValues(settings, effectLibrary().parameters);
    std::lock_guard<std::mutex> lock(filter->valuesMutex);
    filter->values = std::move(values);
}

void* createFilter(obs_data_t* settings, obs_source_t* source) {
    auto* filter = new SentinexFilter;
    filter->context = source;
    updateFilter(filter, settings);
    return filter;
}

// GL objects and the effect instance go together, whenever the filter leaves its source.
void releaseGraphics(SentinexFilter* filter) {
    obs_enter_graphics();
    releaseEffectInstance(filter->instance);
    gs_texrender_destroy(filter->input);
    gs_texrender_destroy(filter->output);
    obs_leave_graphics();
    filter->input = filter->output = nullptr;
    filter->refused = false;
}

void destroyFilter(void* data) {
    auto* filter = static_cast<SentinexFilter*>(data);
    releaseGraphics(filter);
    delete filter;
}

void removeFilter(void* data, obs_source_t*) { releaseGraphics(static_cast<SentinexFilter*>(data)); }

void filterDefaults(obs_data_t* settings) { setParameterDefaults(settings, effectLibrary().parameters); }

obs_properties_t* filterProperties(void*) {
    obs_properties_t* properties = obs_properties_create();
    const EffectLibrary& library = effectLibrary();
    if (effectLibraryReady()) {
        addParameterProperties(properties, library.parameters);
        return properties;
    }
    const std::string why = std::string(obs_module_text("LibraryMissing")) + "\n" + obs_module_text("LibraryPath") +
                            " " + library.path + "\n" + obs_module_text("Reason") + " " + library.error;
    obs_property_t* text = obs_properties_add_text(properties, "sentinex.library_missing", why.c_str(), OBS_TEXT_INFO);
    obs_property_text_set_info_type(text, OBS_TEXT_INFO_ERROR);
    return properties;
}

// Draws the filtered source, premultiplied as the effect expects, into `texrender`. OBS's render
// targets hold the top row first; FFGL textures hold the bottom row first, hence the flipped ortho.
bool drawSource(gs_texrender_t* texrender, obs_source_t* target, obs_source_t* parent, uint32_t w, uint32_t h) {
    gs_texrender_reset(texrender);
    if (!gs_texrender_begin(texrender, w, h))
        return false;
    vec4 clear;
    vec4_zero(&clear);
    gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
    gs_ortho(0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f, -100.0f, 100.0f);
    gs_blend_state_push();
    gs_enable_blending(true);
    gs_blend_function_separate(GS_BLEND_SRCALPHA, GS_BLEND_ZERO, GS_BLEND_ONE, GS_BLEND_ZERO);
    const uint32_t flags = obs_source_get_output_flags(target);
    if (target == parent && !(flags & OBS_SOURCE_CUSTOM_DRAW) && !(flags & OBS_SOURCE_ASYNC))
        obs_source_default_render(target);
    else
        obs_source_video_render(target);
    gs_blend_state_pop();
    gs_texrender_end(texrender);
    return true;
}

// The effect draws into OBS's own render target for it, so OBS's framebuffer is the host's.
bool runEffect(SentinexFilter* filter, gs_texture_t* input) {
    const uint32_t w = filter->instance.width, h = filter->instance.height;
    gs_texrender_reset(filter->output);
    if (!gs_texrender_begin(filter->output, w, h))
        return false;
    GLint hostFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &hostFbo);
    const GLuint inputName = *static_cast<const GLuint*>(gs_texture_get_obj(input));
    const bool drawn = processEffectFrame(filter->instance, inputName, gs_texture_get_width(input),
                                          gs_texture_get_height(input), static_cast<uint32_t>(hostFbo));
    gs_texrender_end(filter->output);
    return drawn;
}

// Draws one of our textures, premultiplied and stored bottom row first, where OBS wants the filter's picture.
void drawPremultiplied(gs_texture_t* texture, uint32_t w, uint32_t h) {
    gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), texture);
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
    while (gs_effect_loop(effect, "Draw"))
        gs_draw_sprite(texture, GS_FLIP_V, w, h);
    gs_blend_state_pop();
}

void renderFilter(void* data, gs_effect_t*) {
    auto* filter = static_cast<SentinexFilter*>(data);
    obs_source_t* target = obs_filter_get_target(filter->context);
    obs_source_t* parent = obs_filter_get_parent(filter->context);
    const uint32_t w = target ? obs_source_get_base_width(target) : 0;
    const uint32_t h = target ? obs_source_get_base_height(target) : 0;
    if (!effectLibraryReady() || filter->refused || !parent || !w || !h) {
        obs_source_skip_video_filter(filter->context);
        return;
    }
    if (!filter->input) {
        filter->input = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
        filter->output = gs_texrender_create(GS_RGBA_UNORM, GS_ZS_NONE);
    }
    if (!drawSource(filter->input, target, parent, w, h)) {
        obs_source_skip_video_filter(filter->context);
        return;
    }
    if (!ensureEffectInstance(filter->instance, w, h)) {
        filter->refused = true;
        obs_source_skip_video_filter(filter->context);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(filter->valuesMutex);
        applyParameterValues(filter->instance, filter->values);
    }
    gs_texture_t* input = gs_texrender_get_texture(filter->input);
    // A failed frame shows the source unchanged rather than a stale or empty picture.
    gs_texture_t* shown = runEffect(filter, input) ? gs_texrender_get_texture(filter->output) : input;
    drawPremultiplied(shown, w, h);
}

obs_source_info makeInfo() {
    obs_source_info info{};
    info.id = kSentinexFilterId;
    info.type = OBS_SOURCE_TYPE_FILTER;
    info.output_flags = OBS_SOURCE_VIDEO;
    info.get_name = filterName;
    info.create = createFilter;
    info.destroy = destroyFilter;
    info.update = updateFilter;
    info.get_defaults = filterDefaults;
    info.get_properties = filterProperties;
    info.video_render = renderFilter;
    info.filter_remove = removeFilter;
    return info;
}

}  // namespace

const obs_source_info& sentinexFilterInfo() {
    static const obs_source_info info = makeInfo();
    return info;
}
