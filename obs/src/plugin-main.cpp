// Module registration: opens the effect library next to this module and registers the filter.
#include <obs-module.h>

#include "effect_library.h"
#include "module_log.h"
#include "sentinex_filter.h"

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE(OBS_PLUGIN_NAME, "en-US")

MODULE_EXPORT const char* obs_module_description(void) {
    return "Sentinex Lens: face and body tracking boxes, censoring and data lines as a video filter";
}

bool obs_module_load(void) {
    if (!openEffectLibrary("SentinexLens.so"))
        moduleLog(LOG_WARNING, "the filter will pass pictures through: %s", effectLibrary().error.c_str());
    // Registered even without the library, so scenes that use the filter still load and say why.
    obs_register_source(&sentinexFilterInfo());
    return true;
}

void obs_module_unload(void) { closeEffectLibrary(); }
