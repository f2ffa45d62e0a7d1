// plugMain: the one entry point hosts call. Global questions are answered from a prototype
// instance; per-instance requests go to the instance the host passes back.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "ffgl/ffgl_abi.h"
#include "ffgl/ffgl_gl_loader.h"
#include "ffgl/ffgl_log.h"
#include "ffgl/ffgl_plugin.h"
#include "ffgl/ffgl_plugin_info.h"
#include "platform/library_lifetime.h"

namespace {

// Answers questions that come without an instance. Names and default texts handed to the host
// point into this object, so they last only until FF_DEINITIALISE deletes it.
CFFGLPlugin* prototype = nullptr;

// Deletes the prototype when the library is unloaded by a host that never de-initialised it. Where
// the unload cannot join the prototype's worker thread (Windows, where the library is pinned and goes
// only with the process), both are left to the process's end.
// Instances the host has not de-instantiated. A host may unload the library with some alive: their
// worker threads would wait on in unmapped code, so the unload deletes them (no GL is touched: the
// host's context is not ours to use then, and its objects go with it).
std::mutex liveInstancesLock;
// An instance enters once instantiate has succeeded in full and leaves before FF_DEINSTANTIATE_GL
// destroys it, so the unload finds here only objects still to be deleted.
std::unordered_set<CFFGLPlugin*> liveInstances;

void remember(CFFGLPlugin* instance) {
    std::lock_guard<std::mutex> lock(liveInstancesLock);
    liveInstances.insert(instance);
}

void forget(CFFGLPlugin* instance) {
    std::lock_guard<std::mutex> lock(liveInstancesLock);
    liveInstances.erase(instance);
}

// Defined after liveInstances, hence destroyed before it, as statics go in reverse order; moved
// above the set, the destructor would walk a dead container.
struct PrototypeReaper {
    ~PrototypeReaper() {
        if (platform::canJoinThreadsAtUnload) {
            delete prototype;
            for (CFFGLPlugin* instance : liveInstances)
                delete instance;
        }
        prototype = nullptr;
        liveInstances.clear();
    }
} prototypeReaper;

// The struct starts zeroed, which supplies the padding: a five-character name leaves eleven zero
// bytes, a twenty-character one is cut to sixteen. Four bytes of uniqueId are read whatever its
// length.
PluginInfoStruct makeInfo() {
    const FFGLPluginDescription& d = ffglPluginDescription();
    PluginInfoStruct info{};
    info.APIMajorVersion = d.apiMajor;
    info.APIMinorVersion = d.apiMinor;
    std::memcpy(info.PluginUniqueID, d.uniqueId, 4);
    // Zero-padded, no NUL needed when the name fills all sixteen bytes.
    std::memcpy(info.PluginName, d.name, std::min(std::strlen(d.name), sizeof info.PluginName));
    info.PluginType = d.type;
    return info;
}

// Stores the description and about pointers as they are, so the plugin's texts have to live as
// long as the host may read this struct.
PluginExtendedInfoStruct makeExtendedInfo() {
    const FFGLPluginDescription& d = ffglPluginDescription();
    PluginExtendedInfoStruct info{};
    info.PluginMajorVersion = d.pluginMajor;
    info.PluginMinorVersion = d.pluginMinor;
    info.Description = d.description;
    info.About = d.about;
    info.FreeFrameExtendedDataSize = 0;
    info.FreeFrameExtendedDataBlock = nullptr;
    return info;
}

// Runs the plugin's factory and gives the caller an object to own, or null when the factory
// reports anything but FF_SUCCESS or throws. The prototype comes from here too, and instantiate
// loads GL only afterwards, so a constructor cannot count on GL.
CFFGLPlugin* construct() {
    // Plugin objects may own threads, which must never outlive the library's code.
    platform::keepLibraryLoaded();
    CFFGLPlugin* instance = nullptr;
    try {
        if (ffglPluginDescription().factory(&instance) != FF_SUCCESS) {
            delete instance;
            return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
    return instance;
}

// A failure is not remembered: the next question tries the factory again, and after
// FF_DEINITIALISE it builds a new prototype.
bool ensurePrototype() {
    if (!prototype)
        prototype = construct();
    return prototype != nullptr;
}

FFMixed fail() { return ffFromUInt(FF_FAIL); }
FFMixed result(FFResult r) { return ffFromUInt(r); }
FFMixed floatResult(float f) { return ffFromFloat(f); }
FFMixed pointerResult(const void* p) { return ffFromPointer(p); }

bool isTextType(uint32_t type) { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }

// Takes a new object through construction, parameter defaults, GL loading and InitGL, in that
// order. The host's GL context must be current, and it receives a handle only for a complete
// instance.
FFMixed instantiate(const FFGLViewportStruct* viewport) {
    // This request answers with a pointer, so failure is the FF_FAIL number widened to pointer
    // size, not null.
    const FFMixed failure = pointerResult(reinterpret_cast<void*>(static_cast<uintptr_t>(FF_FAIL)));
    if (!viewport)
        return failure;
    CFFGLPlugin* instance = construct();
    if (!instance)
        return failure;
    // Defaults go through the ordinary setters before InitGL, so a setter must work without GL
    // objects. The base class setters return FF_FAIL, so a plugin has to override the one matching
    // each parameter's kind or no instance is made.
    for (uint32_t i = 0; i < instance->GetNumParams(); ++i) {
        const FFGLParameterInfo* info = instance->GetParamInfo(i);
        FFResult r = isTextType(info->type) ? instance->SetTextParameter(i, info->defaultText.c_str())
                                            : instance->SetFloatParameter(i, info->defaultValue);
        if (r != FF_SUCCESS) {
            delete instance;
            return failure;
        }
    }
    if (!ffgl::loadGL()) {
        delete instance;
        return failure;
    }
    if (instance->InitGL(viewport) != FF_SUCCESS) {
        // InitGL may have stopped halfway, so DeInitGL has to accept a partly built instance and
        // release what was created.
        instance->DeInitGL();
        delete instance;
        return failure;
    }
    remember(instance);
    return pointerResult(instance);
}

// Copies the shorter of the label and the host's room: a nine-byte label with maxToWrite 4 gives
// its first four bytes. A missing buffer or zero room fails, while an empty label succeeds and
// writes nothing.
FFMixed copyLabel(const std::string& label, GetParameterGroupStruct* out) {
    if (!out || !out->stringStruct.buffer || out->stringStruct.maxToWrite == 0)
        return fail();
    size_t n = std::min<size_t>(label.size(), out->stringStruct.maxToWrite);
    std::memcpy(out->stringStruct.buffer, label.data(), n);
    return result(FF_SUCCESS);
}

// Uses the prototype without a check, because globalCall has ensured it by then.
uint32_t capability(uint32_t code) {
    switch (code) {
    case FF_CAP_SET_TIME: return FF_SUPPORTED;
    case FF_CAP_MINIMUM_INPUT_FRAMES: return prototype->GetNumInputs(false);
    case FF_CAP_MAXIMUM_INPUT_FRAMES: return prototype->GetNumInputs(true);
    case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION:
        return prototype->SupportsTopLeftTextureOrientation() ? FF_SUPPORTED : FF_UNSUPPORTED;
    default: return 0;
    }
}

// Works in two stages. The first switch answers what needs no prototype to exist, so identity
// queries succeed even if the factory fails; the codes left over need one, built on demand if the
// host skipped FF_INITIALISE_V2.
FFMixed globalCall(uint32_t code, FFMixed input) {
    // Static because the host gets the addresses and may read the structs after the call returns.
    static const PluginInfoStruct info = makeInfo();
    static const PluginExtendedInfoStruct extendedInfo = makeExtendedInfo();

    switch (code) {
    case FF_INITIALISE:  // FreeFrame 1.x hosts are turned away here
    case FF_PROCESS_FRAME:
    case FF_INSTANTIATE_LEGACY:
    case FF_DEINSTANTIATE_LEGACY:
    case FF_PROCESS_FRAME_COPY: return fail();
    case FF_GET_INFO: return pointerResult(&info);
    case FF_GET_EXTENDED_INFO: return pointerResult(&extendedInfo);
    case FF_INITIALISE_V2: return result(ensurePrototype() ? FF_SUCCESS : FF_FAIL);
    case FF_DEINITIALISE:
        delete prototype;
        prototype = nullptr;
        return result(FF_SUCCESS);
    case FF_INSTANTIATE_GL: return instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS: return result(0);
    case FF_GET_FILE_PARAMETER_EXTENSION: return pointerResult(nullptr);
    case FF_GET_NUM_ELEMENT_SEPARATORS: return result(0);
    case FF_GET_SEPARATOR_ELEMENT_INDEX: return result(FF_FAIL);
    case FF_GET_THUMBNAIL: {
        if (auto* thumb = static_cast<GetThumbnailStruct*>(input.PointerValue)) {
            thumb->width = 0;
            thumb->height = 0;
        }
        return fail();
    }
    default: break;
    }

    if (!ensurePrototype())
        return fail();
    // For codes that carry a pointer, such as FF_GET_RANGE, this number is no index. GetParamInfo
    // returns null for anything past the end, and those cases ignore param and look up the number
    // in their own struct.
    const uint32_t index = input.UIntValue;
    const FFGLParameterInfo* param = prototype->GetParamInfo(index);

    switch (code) {
    case FF_GET_NUM_PARAMETERS: return result(prototype->GetNumParams());
    case FF_GET_PARAMETER_NAME: return pointerResult(param ? param->name.c_str() : nullptr);
    case FF_GET_PARAMETER_DEFAULT:
        if (!param)
            return fail();
        return isTextType(param->type) ? pointerResult(param->defaultText.c_str()) : floatResult(param->defaultValue);
    case FF_GET_PARAMETER_TYPE: return param ? result(param->type) : fail();
    case FF_GET_PLUGIN_CAPS: return result(capability(input.UIntValue));
    case FF_GET_PARAMETER_USAGE: return result(0);
    case FF_GET_PLUGIN_SHORT_NAME: return pointerResult(prototype->GetShortName());
    // An unknown parameter still succeeds, with 0 to 1, the same range a parameter has until
    // SetParamRange changes it.
    case FF_GET_RANGE: {
        auto* range = static_cast<GetRangeStruct*>(input.PointerValue);
        if (!range)
            return fail();
        const FFGLParameterInfo* p = prototype->GetParamInfo(range->parameterNumber);
        range->min = p ? p->min : 0.0f;
        range->max = p ? p->max : 1.0f;
        return result(FF_SUCCESS);
    }
    case FF_GET_PARAMETER_GROUP: {
        auto* request = static_cast<GetParameterGroupStruct*>(input.PointerValue);
        if (!request)
            return fail();
        const FFGLParameterInfo* p = prototype->GetParamInfo(request->parameterNumber);
        return p ? copyLabel(p->group, request) : fail();
    }
    default: return fail();
    }
}

// Codes a host may send with or without an instance: option elements and visibility.
FFMixed elementCall(uint32_t code, FFMixed input, CFFGLPlugin* source) {
    switch (code) {
    case FF_GET_NUM_PARAMETER_ELEMENTS: {
        const FFGLParameterInfo* p = source->GetParamInfo(input.UIntValue);
        return p ? result(static_cast<uint32_t>(p->elements.size())) : fail();
    }
    case FF_GET_PARAMETER_VISIBILITY: return source->GetParamInfo(input.UIntValue) ? result(1) : fail();
    case FF_GET_PARAMETER_ELEMENT_NAME:
    case FF_GET_PARAMETER_ELEMENT_VALUE: {
        auto* request = static_cast<GetParameterElementNameStruct*>(input.PointerValue);
        const FFGLParameterInfo* p = request ? source->GetParamInfo(request->ParameterNumber) : nullptr;
        // With three elements, numbers 0 to 2 are known; 3, a null request or an unknown parameter
        // gives a null name or, for the value, FF_FAIL.
        const bool known = p && request->ElementNumber < p->elements.size();
        if (code == FF_GET_PARAMETER_ELEMENT_NAME)
            return pointerResult(known ? p->elements[request->ElementNumber].name.c_str() : nullptr);
        return known ? floatResult(p->elements[request->ElementNumber].value) : fail();
    }
    default: return fail();
    }
}

// A null instance has been refused by dispatch. Nothing more is checked: the handle must be one
// that FF_INSTANTIATE_GL returned and FF_DEINSTANTIATE_GL has not yet consumed.
FFMixed instanceCall(uint32_t code, FFMixed input, CFFGLPlugin* instance) {
    switch (code) {
    case FF_GET_PARAMETER_DISPLAY: return pointerResult(instance->GetParameterDisplay(input.UIntValue));
    case FF_SET_PARAMETER: {
        auto* set = static_cast<SetParameterStruct*>(input.PointerValue);
        if (!set)
            return fail();
        // The registered type decides whether the host's value is read as a text pointer or a
        // float. An unknown index goes to SetFloatParameter, which leaves the refusal to the
        // plugin.
        const FFGLParameterInfo* p = instance->GetParamInfo(set->ParameterNumber);
        if (p && isTextType(p->type))
            return result(instance->SetTextParameter(set->ParameterNumber,
                                                     static_cast<const char*>(set->NewParameterValue.PointerValue)));
        return result(instance->SetFloatParameter(set->ParameterNumber, ffToFloat(set->NewParameterValue)));
    }
    case FF_GET_PARAMETER: {
        const FFGLParameterInfo* p = instance->GetParamInfo(input.UIntValue);
        if (p && isTextType(p->type))
            return pointerResult(instance->GetTextParameter(input.UIntValue));
        return floatResult(instance->GetFloatParameter(input.UIntValue));
    }
    case FF_GET_INPUT_STATUS: return result(instance->GetInputStatus(input.UIntValue));
    case FF_PROCESS_OPENGL: {
        auto* frame = static_cast<ProcessOpenGLStruct*>(input.PointerValue);
        return frame ? result(instance->ProcessOpenGL(frame)) : fail();
    }
    // Forgotten first, so that an unload cannot delete the object a second time. DeInitGL needs
    // the object alive and the host's context current, so it precedes the delete; afterwards the
    // handle is dead.
    case FF_DEINSTANTIATE_GL:
        forget(instance);
        instance->DeInitGL();
        delete instance;
        return result(FF_SUCCESS);
    case FF_SET_TIME: {
        auto* time = static_cast<const double*>(input.PointerValue);
        return time ? result(instance->SetTime(*time)) : fail();
    }
    case FF_CONNECT: return result(instance->Connect());
    case FF_DISCONNECT: return result(instance->Disconnect());
    case FF_RESIZE: {
        auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
        return viewport ? result(instance->Resize(viewport)) : fail();
    }
    case FF_SET_BEAT_INFO: {
        auto* beat = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
        return beat ? result(instance->SetBeatInfo(beat->bpm, beat->barPhase)) : fail();
    }
    case FF_SET_HOSTINFO: {
        auto* host = static_cast<const SetHostinfoStruct*>(input.PointerValue);
        return host ? result(instance->SetHostInfo(host->name, host->version)) : fail();
    }
    case FF_SET_SAMPLERATE: return result(instance->SetSampleRate(input.UIntValue));
    case FF_GET_PARAMETER_EVENTS: {
        // No parameter of this layer raises events: the count is always zero.
        auto* events = static_cast<GetParameterEventsStruct*>(input.PointerValue);
        if (!events)
            return fail();
        events->numEvents = 0;
        return result(FF_SUCCESS);
    }
    case FF_GET_PARAMETER_DISPLAY_NAME: {
        auto* request = static_cast<GetParameterGroupStruct*>(input.PointerValue);
        if (!request)
            return fail();
        const FFGLParameterInfo* p = instance->GetParamInfo(request->parameterNumber);
        return p ? copyLabel(p->name, request) : fail();
    }
    // Only acknowledges: nothing is stored, as the orientation was fixed when the instance was
    // constructed.
    case FF_ENABLE_PLUGIN_CAP:
        return input.UIntValue == FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION && instance->SupportsTopLeftTextureOrientation()
                   ? result(FF_SUCCESS)
                   : fail();
    case FF_SET_PARAMETER_ELEMENT_VALUE:  // no dynamic option lists
    default: return fail();
    }
}

// Must name each code instanceCall handles. One left out would fall to globalCall, whose default
// case fails it even when the host sent a valid instance.
bool isInstanceCode(uint32_t code) {
    switch (code) {
    case FF_GET_PARAMETER_DISPLAY:
    case FF_SET_PARAMETER:
    case FF_GET_PARAMETER:
    case FF_GET_INPUT_STATUS:
    case FF_PROCESS_OPENGL:
    case FF_DEINSTANTIATE_GL:
    case FF_SET_TIME:
    case FF_CONNECT:
    case FF_DISCONNECT:
    case FF_RESIZE:
    case FF_SET_PARAMETER_ELEMENT_VALUE:
    case FF_SET_BEAT_INFO:
    case FF_SET_HOSTINFO:
    case FF_SET_SAMPLERATE:
    case FF_GET_PARAMETER_EVENTS:
    case FF_ENABLE_PLUGIN_CAP:
    case FF_GET_PARAMETER_DISPLAY_NAME: return true;
    default: return false;
    }
}

bool isElementCode(uint32_t code) {
    return code == FF_GET_NUM_PARAMETER_ELEMENTS || code == FF_GET_PARAMETER_ELEMENT_NAME ||
           code == FF_GET_PARAMETER_ELEMENT_VALUE || code == FF_GET_PARAMETER_VISIBILITY;
}

// An instance code without an instance fails, an element code falls back on the prototype, and the
// remaining codes ignore the handle even when one is sent.
FFMixed dispatch(uint32_t code, FFMixed input, FFInstanceID instanceId) {
    // Converts back to the type instantiate handed out, CFFGLPlugin; a handle made from a derived
    // pointer could have a different address.
    auto* instance = static_cast<CFFGLPlugin*>(instanceId);
    if (isInstanceCode(code))
        return instance ? instanceCall(code, input, instance) : fail();
    if (isElementCode(code)) {
        if (!instance && !ensurePrototype())
            return fail();
        return elementCall(code, input, instance ? instance : prototype);
    }
    return globalCall(code, input);
}

}  // namespace

FF_EXPORT FFMixed FF_CALL plugMain(uint32_t functionCode, FFMixed inputValue, FFInstanceID instanceID) {
    // A C++ exception must not unwind into the host, which may be built with another compiler or
    // language, so one escaping from plugin code becomes FF_FAIL.
    try {
        return dispatch(functionCode, inputValue, instanceID);
    } catch (...) {
        return fail();
    }
}

// Independent of the prototype, so a host can register before initialising; a null callback
// silences logging.
FF_EXPORT void FF_CALL SetLogCallback(FFLogCallback callback) { ffgl::setLogCallback(callback); }
