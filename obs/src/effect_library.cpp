/*
 * Finds the plugin library on disk, loads it, checks that it is an effect with an input,
 * initialises it and reads its parameters into one static record. A failure after loading closes
 * the plugin again and leaves initialised unset. closeEffectLibrary reverses the steps, and
 * effectLibraryReady reads the same record.
 */
#include "effect_library.h"

#include <dlfcn.h>
#include <unistd.h>
#include <obs-module.h>

#include "module_log.h"

namespace {

// The message goes in as an argument, so a percent sign in it is not read as a format.
void forwardLog(const char* message) { moduleLog(LOG_WARNING, "%s", message ? message : ""); }

// The folder this module was loaded from: the effect library is installed next to it (a user's
// plugin folder) or in the folder named after the module beside it (the system plugin folder, where
// OBS takes every library for a module of its own).
std::string moduleFolder() {
    // Looking up the address of a function in this module yields the file that contains it; if
    // that fails, the current directory is used.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&moduleFolder), &info) || !info.dli_fname)
        return ".";
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

}  // namespace

EffectLibrary& effectLibrary() {
    static EffectLibrary library;
    return library;
}

bool effectLibraryReady() {
    const EffectLibrary& library = effectLibrary();
    // An initialised library that reported no parameters does not count as ready.
    return library.initialised && !library.parameters.empty();
}

bool openEffectLibrary(const char* fileName) {
    EffectLibrary& library = effectLibrary();
    const std::string folder = moduleFolder();
    library.path = folder + "/" + fileName;
    const std::string beside = folder + "/sentinex-lens/" + fileName;
    // The first path wins when both files exist, and also stays when neither does, so open is then
    // tried on it.
    if (access(library.path.c_str(), F_OK) != 0 && access(beside.c_str(), F_OK) == 0)
        library.path = beside;
    if (!library.plugin.open(library.path, forwardLog, library.error))
        return false;
    PluginDescription description;
    if (!describePlugin(library.plugin, description, library.error)) {
        library.plugin.close();
        return false;
    }
    if (description.type != FF_EFFECT || description.maxInputs < 1) {
        library.error = library.path + " is not an FFGL effect with an input";
        library.plugin.close();
        return false;
    }
    if (library.plugin.callUInt(FF_INITIALISE_V2) != FF_SUCCESS) {
        library.error = library.path + " refused to initialise";
        library.plugin.close();
        return false;
    }
    // Set once initialisation has succeeded, because closeEffectLibrary relies on it to decide
    // whether FF_DEINITIALISE is due.
    library.initialised = true;
    library.parameters = describeParameters(library.plugin);
    moduleLog(LOG_INFO, "loaded %s (%s %u.%u, %zu parameters)", library.path.c_str(),
         description.name.c_str(), description.versionMajor, description.versionMinor, library.parameters.size());
    return true;
}

void closeEffectLibrary() {
    EffectLibrary& library = effectLibrary();
    // De-initialisation has to come before close, while the plugin can still be called.
    if (library.initialised)
        library.plugin.callUInt(FF_DEINITIALISE);
    library.initialised = false;
    library.parameters.clear();
    library.plugin.close();
}
