/*
 * Loads a plugin, talks to it through plugMain and copies its answers into plain descriptions.
 * open finds the entry points, initialise and deinitialise bracket the plugin's working life, and
 * close undoes it all in reverse. describePlugin and describeParameters put their questions
 * through call, and the helpers at the top tell a refusal from an answer and copy texts out of
 * plugin memory. open must have succeeded before any of these questions, since call uses plugMain
 * without testing it.
 */
#include "ffgl/reader/plugin_module.h"

#include "ffgl/reader/shared_library.h"

#include <cmath>
#include <cstring>

namespace {

// The scan is bounded because a fixed field may be full and have no NUL: four characters in a
// four-byte id leave no room for one, and an unbounded read would run on into the next field.
std::string fixedText(const char* data, size_t size) {
    size_t n = 0;
    while (n < size && data[n] != '\0')
        ++n;
    return std::string(data, n);
}

// A plugin can refuse by returning FF_FAIL in the same union that carries the pointer, so that
// value has to be caught before it is followed as an address. Refusal and null both become an
// empty string.
std::string pointerText(FFMixed m) {
    const auto* text = static_cast<const char*>(m.PointerValue);
    if (!text || m.PointerValue == reinterpret_cast<void*>(uintptr_t{FF_FAIL}))
        return {};
    return text;
}

bool isFailPointer(FFMixed m) {
    return m.PointerValue == nullptr || m.PointerValue == reinterpret_cast<void*>(uintptr_t{FF_FAIL});
}

std::string readGroup(const PluginModule& plugin, uint32_t id) {
    // Zeroed, and one byte longer than the plugin is told: it may fill 256 of the 257, and text
    // shorter than that still ends at a zero.
    char buffer[257] = {};
    GetParameterGroupStruct request{};
    request.parameterNumber = id;
    request.stringStruct.buffer = buffer;
    request.stringStruct.maxToWrite = sizeof buffer - 1;  // the plugin writes no NUL
    if (plugin.callPtr(FF_GET_PARAMETER_GROUP, &request).UIntValue != FF_SUCCESS)
        return {};
    return fixedText(buffer, sizeof buffer - 1);
}

}  // namespace

PluginModule::~PluginModule() { close(); }

bool PluginModule::open(const std::string& path, FFLogCallback log, std::string& error) {
    std::string reason;
    handle = openSharedLibrary(path, reason);
    if (!handle) {
        error = "cannot load the plugin: " + reason;
        return false;
    }
    plugMain = reinterpret_cast<PlugMainFunc>(findSymbol(handle, "plugMain"));
    setLogCallback = reinterpret_cast<SetLogCallbackFunc>(findSymbol(handle, "SetLogCallback"));
    if (!plugMain) {
        error = path + " is not an FFGL plugin: it exports no plugMain";
        // The library is already loaded at this point, so close unloads it and puts the members
        // back to null.
        close();
        return false;
    }
    if (setLogCallback && log)
        setLogCallback(log);
    return true;
}

bool PluginModule::initialise() {
    initialised = callUInt(FF_INITIALISE_V2) == FF_SUCCESS;
    return initialised;
}

// The flag is cleared whatever the plugin answers, so a second call sends nothing. That lets close
// and the destructor follow an explicit deinitialise.
void PluginModule::deinitialise() {
    if (initialised)
        callUInt(FF_DEINITIALISE);
    initialised = false;
}

// The order matters: de-initialising needs plugMain, so the library must still be loaded, and the
// log callback stays in place until then so that shutdown messages can arrive. A module that was
// never opened, or is already closed, passes through without calling anything.
void PluginModule::close() {
    deinitialise();
    if (handle) {
        if (setLogCallback)
            setLogCallback(nullptr);
        closeSharedLibrary(handle);
    }
    handle = nullptr;
    plugMain = nullptr;
    setLogCallback = nullptr;
}

FFMixed PluginModule::call(uint32_t code, FFMixed input, FFInstanceID instance) const {
    return plugMain(code, input, instance);
}

bool describePlugin(const PluginModule& plugin, PluginDescription& out, std::string& error) {
    const FFMixed infoResult = plugin.call(FF_GET_INFO, ffFromUInt(0));
    if (isFailPointer(infoResult)) {
        error = "the plugin gives no information record";
        return false;
    }
    PluginInfoStruct info;
    std::memcpy(&info, infoResult.PointerValue, sizeof info);
    out.id = fixedText(info.PluginUniqueID, sizeof info.PluginUniqueID);
    out.name = fixedText(info.PluginName, sizeof info.PluginName);
    out.type = info.PluginType;
    out.apiMajor = info.APIMajorVersion;
    out.apiMinor = info.APIMinorVersion;

    const FFMixed extended = plugin.call(FF_GET_EXTENDED_INFO, ffFromUInt(0));
    // This record is optional. Without it the description still succeeds, and the version,
    // description and about fields stay as they were in out.
    out.hasExtendedInfo = !isFailPointer(extended);
    if (out.hasExtendedInfo) {
        PluginExtendedInfoStruct ext;
        std::memcpy(&ext, extended.PointerValue, sizeof ext);
        out.versionMajor = ext.PluginMajorVersion;
        out.versionMinor = ext.PluginMinorVersion;
        // Either pointer may be null, and a std::string must not be assigned from a null pointer.
        out.description = ext.Description ? ext.Description : "";
        out.about = ext.About ? ext.About : "";
    }
    out.shortName = pointerText(plugin.call(FF_GET_PLUGIN_SHORT_NAME, ffFromUInt(0)));
    out.minInputs = plugin.callUInt(FF_GET_PLUGIN_CAPS, FF_CAP_MINIMUM_INPUT_FRAMES);
    out.maxInputs = plugin.callUInt(FF_GET_PLUGIN_CAPS, FF_CAP_MAXIMUM_INPUT_FRAMES);
    out.setTimeSupported = plugin.callUInt(FF_GET_PLUGIN_CAPS, FF_CAP_SET_TIME) == FF_SUPPORTED;
    out.topLeftTextures = plugin.callUInt(FF_GET_PLUGIN_CAPS, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION) == FF_SUPPORTED;
    return true;
}

std::vector<ParameterDescription> describeParameters(const PluginModule& plugin) {
    std::vector<ParameterDescription> table;
    const uint32_t count = plugin.callUInt(FF_GET_NUM_PARAMETERS);
    if (count == FF_FAIL)
        return table;
    // One entry is pushed for each id in turn, so an entry's index equals its id. The colour
    // handling in parseSetting depends on this.
    for (uint32_t id = 0; id < count; ++id) {
        ParameterDescription p;
        p.id = id;
        p.name = pointerText(plugin.call(FF_GET_PARAMETER_NAME, ffFromUInt(id)));
        p.type = plugin.callUInt(FF_GET_PARAMETER_TYPE, id);
        const FFMixed def = plugin.call(FF_GET_PARAMETER_DEFAULT, ffFromUInt(id));
        // The answer is a union: a char pointer for text types, float bits for the others. Reading
        // the wrong side would take float bits for an address.
        if (isTextParameter(p.type))
            p.defaultText = pointerText(def);
        else
            p.defaultValue = ffToFloat(def);
        // A plugin that does not answer with FF_SUCCESS leaves p at its own default range of 0 to
        // 1.
        GetRangeStruct range{id, 0.0f, 1.0f};
        if (plugin.callPtr(FF_GET_RANGE, &range).UIntValue == FF_SUCCESS) {
            p.min = range.min;
            p.max = range.max;
        }
        if (p.type == FF_TYPE_OPTION) {
            const uint32_t elements = plugin.callUInt(FF_GET_NUM_PARAMETER_ELEMENTS, id);
            // FF_FAIL is the largest 32-bit value, so as a count it would keep the loop running
            // for billions of calls.
            for (uint32_t e = 0; elements != FF_FAIL && e < elements; ++e) {
                GetParameterElementNameStruct which{id, e};
                OptionElement element;
                element.name = pointerText(plugin.callPtr(FF_GET_PARAMETER_ELEMENT_NAME, &which));
                element.value = ffToFloat(plugin.callPtr(FF_GET_PARAMETER_ELEMENT_VALUE, &which));
                p.elements.push_back(element);
            }
        }
        p.group = readGroup(plugin, id);
        // Anything but zero counts as visible, including FF_FAIL, so a plugin that does not know
        // this code has its parameters shown.
        p.visible = plugin.callUInt(FF_GET_PARAMETER_VISIBILITY, id) != 0;
        table.push_back(p);
    }
    return table;
}

const char* parameterTypeName(uint32_t type) {
    switch (type) {
    case FF_TYPE_BOOLEAN: return "boolean";
    case FF_TYPE_EVENT: return "event";
    case FF_TYPE_RED: return "red";
    case FF_TYPE_GREEN: return "green";
    case FF_TYPE_BLUE: return "blue";
    case FF_TYPE_XPOS: return "x";
    case FF_TYPE_YPOS: return "y";
    case FF_TYPE_STANDARD: return "standard";
    case FF_TYPE_OPTION: return "option";
    case FF_TYPE_BUFFER: return "buffer";
    case FF_TYPE_INTEGER: return "integer";
    case FF_TYPE_FILE: return "file";
    case FF_TYPE_TEXT: return "text";
    case FF_TYPE_HUE: return "hue";
    case FF_TYPE_SATURATION: return "saturation";
    case FF_TYPE_BRIGHTNESS: return "brightness";
    case FF_TYPE_ALPHA: return "alpha";
    default: return "unknown";
    }
}

const char* pluginTypeName(uint32_t type) {
    switch (type) {
    case FF_EFFECT: return "effect";
    case FF_SOURCE: return "source";
    case FF_MIXER: return "mixer";
    default: return "unknown";
    }
}

bool isTextParameter(uint32_t type) { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }

// The first element is taken whatever its distance, and later ones must be strictly nearer, so a
// tie keeps the earlier: with values 0, 1 and 2, asking for 1.5 gives index 1.
int nearestElement(const ParameterDescription& parameter, float value) {
    int best = -1;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < parameter.elements.size(); ++i) {
        const float d = std::fabs(parameter.elements[i].value - value);
        if (best < 0 || d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}
