/*
 * Keeps one plugin instance in step with the wanted frame size and parameter values, and draws
 * through it. ensureEffectInstance has to succeed first, as it fills the id, size and sent values
 * that the other functions work from. applyParameterValues then sends the changes, and
 * processEffectFrame draws at the recorded size. Releasing empties the record, so a later
 * ensureEffectInstance creates a new instance.
 */
#include "effect_instance.h"

#include <obs-module.h>

#include "effect_library.h"
#include "gl_state_guard.h"
#include "module_log.h"

namespace {

// Runs one plugin call with OBS's GL state saved around it.
template <typename Call>
FFMixed guardedCall(Call call) {
    const GlStateSnapshot saved = saveGlState();
    const FFMixed result = call();
    // Drained before the restore, so the count leaves out errors raised by the restoring calls.
    const int errors = drainGlErrors();
    restoreGlState(saved);
    if (errors)
        moduleLog(LOG_DEBUG, "the effect left %d GL error(s) pending", errors);
    return result;
}

// FFMixed holds a pointer or an integer, so a failed instantiation can show up as null or as the
// FF_FAIL code in the pointer's place.
bool isFailPointer(FFMixed m) {
    return m.PointerValue == nullptr || m.PointerValue == reinterpret_cast<void*>(uintptr_t{FF_FAIL});
}

}  // namespace

bool ensureEffectInstance(EffectInstance& instance, uint32_t width, uint32_t height) {
    const PluginModule& plugin = effectLibrary().plugin;
    FFGLViewportStruct viewport{0, 0, width, height};
    if (instance.id) {
        if (instance.width != width || instance.height != height) {
            guardedCall([&] { return plugin.callPtr(FF_RESIZE, &viewport, instance.id); });
            instance.width = width;
            instance.height = height;
        }
        return true;
    }
    const FFMixed created = guardedCall([&] { return plugin.callPtr(FF_INSTANTIATE_GL, &viewport); });
    if (isFailPointer(created)) {
        moduleLog(LOG_WARNING, "the effect refused to instantiate at %ux%u", width, height);
        return false;
    }
    instance.id = created.PointerValue;
    instance.width = width;
    instance.height = height;
    // A new instance is taken to hold the library's defaults, so the first applyParameterValues
    // sends just the values that differ from them.
    instance.sentValues.clear();
    for (const ParameterDescription& p : effectLibrary().parameters)
        instance.sentValues.push_back(p.defaultValue);
    return true;
}

void applyParameterValues(EffectInstance& instance, const std::vector<float>& values) {
    const PluginModule& plugin = effectLibrary().plugin;
    // Ids beyond the shorter list are skipped; after a release sentValues is empty, so nothing is
    // sent.
    for (size_t id = 0; id < values.size() && id < instance.sentValues.size(); ++id) {
        if (values[id] == instance.sentValues[id])
            continue;
        SetParameterStruct set{};
        set.ParameterNumber = static_cast<uint32_t>(id);
        set.NewParameterValue = ffFromFloat(values[id]);
        // Recorded on success alone, so a refused value still differs and is sent again on the
        // next call.
        if (plugin.callPtr(FF_SET_PARAMETER, &set, instance.id).UIntValue == FF_SUCCESS)
            instance.sentValues[id] = values[id];
    }
}

bool processEffectFrame(EffectInstance& instance, uint32_t inputTexture, uint32_t hardwareWidth,
                        uint32_t hardwareHeight, uint32_t hostFbo) {
    FFGLTextureStruct texture{instance.width, instance.height, hardwareWidth, hardwareHeight, inputTexture};
    FFGLTextureStruct* inputs[1] = {&texture};
    ProcessOpenGLStruct frame{};
    frame.numInputTextures = 1;
    frame.inputTextures = inputs;
    frame.HostFBO = hostFbo;
    const PluginModule& plugin = effectLibrary().plugin;
    return guardedCall([&] {
               // OBS keeps 8-bit pictures in sRGB-format textures; the effect works on the stored
               // values, as in any FFGL host, so neither decoding nor encoding may happen.
               glBindTexture(GL_TEXTURE_2D, inputTexture);
               // The decode mode belongs to the texture and is not in the GL snapshot, so it is
               // read here and put back after the draw.
               GLint decode = GL_DECODE_EXT;
               glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, &decode);
               glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
               glBindTexture(GL_TEXTURE_2D, 0);
               glDisable(GL_FRAMEBUFFER_SRGB);
               glViewport(0, 0, static_cast<GLsizei>(instance.width), static_cast<GLsizei>(instance.height));
               const FFMixed result = plugin.callPtr(FF_PROCESS_OPENGL, &frame, instance.id);
               // Bound again because the parameter call acts on the bound texture, and the plugin
               // may have left another one there.
               glBindTexture(GL_TEXTURE_2D, inputTexture);
               glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, decode);
               return result;
           }).UIntValue == FF_SUCCESS;
}

void releaseEffectInstance(EffectInstance& instance) {
    if (instance.id) {
        const PluginModule& plugin = effectLibrary().plugin;
        // The integer result is wrapped because guardedCall works with FFMixed; the record is
        // cleared whatever the plugin answers.
        guardedCall([&] { return plugin.callUInt(FF_DEINSTANTIATE_GL, 0, instance.id) == FF_SUCCESS
                                     ? ffFromUInt(FF_SUCCESS) : ffFromUInt(FF_FAIL); });
    }
    instance.id = nullptr;
    instance.width = instance.height = 0;
    instance.sentValues.clear();
}
