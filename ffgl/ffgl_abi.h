// The FreeFrame GL 2.x binary interface as hosts speak it: result codes, function codes and the
// records passed through plugMain. Layouts are fixed by the ABI; static_asserts guard them.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define FF_CALL __stdcall
// extern "C" keeps the exported name unmangled, so a host can look it up by its plain name.
#define FF_EXPORT extern "C" __declspec(dllexport)
#else
#define FF_CALL
// Default visibility keeps the symbol exported even when the build hides symbols by default.
#define FF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// One argument or result of plugMain. Nothing in it records which member is in use; the function
// code decides that, and both sides must agree.
union FFMixed {
    uint32_t UIntValue;
    void* PointerValue;
};
// Holds for any pointer size, but the record sizes asserted further down, such as 40 and 24, need
// 8-byte pointers, so only 64-bit targets compile.
static_assert(sizeof(FFMixed) == sizeof(void*), "FFMixed is pointer sized");

using FFResult = uint32_t;
using FFInstanceID = void*;

// Zero means success here but FF_FALSE and FF_UNSUPPORTED below, so a result can't be tested as a
// boolean without knowing which call it answers.
constexpr FFResult FF_SUCCESS = 0;
constexpr FFResult FF_FAIL = 0xFFFFFFFFu;
constexpr FFResult FF_TRUE = 1;
constexpr FFResult FF_FALSE = 0;
constexpr FFResult FF_SUPPORTED = 1;
constexpr FFResult FF_UNSUPPORTED = 0;
constexpr FFResult FF_INPUT_INUSE = 1;

constexpr uint32_t FF_EFFECT = 0;
constexpr uint32_t FF_SOURCE = 1;
constexpr uint32_t FF_MIXER = 2;

// Function codes (first argument of plugMain).
enum : uint32_t {
    // Hosts send these numbers, so an existing value must never change, whatever the order of the
    // list.
    FF_GET_INFO = 0,
    FF_INITIALISE = 1,
    FF_DEINITIALISE = 2,
    FF_PROCESS_FRAME = 3,
    FF_GET_NUM_PARAMETERS = 4,
    FF_GET_PARAMETER_NAME = 5,
    FF_GET_PARAMETER_DEFAULT = 6,
    FF_GET_PARAMETER_DISPLAY = 7,
    FF_SET_PARAMETER = 8,
    FF_GET_PARAMETER = 9,
    FF_GET_PLUGIN_CAPS = 10,
    FF_INSTANTIATE_LEGACY = 11,
    FF_DEINSTANTIATE_LEGACY = 12,
    FF_GET_EXTENDED_INFO = 13,
    FF_PROCESS_FRAME_COPY = 14,
    FF_GET_PARAMETER_TYPE = 15,
    FF_GET_INPUT_STATUS = 16,
    FF_PROCESS_OPENGL = 17,
    FF_INSTANTIATE_GL = 18,
    FF_DEINSTANTIATE_GL = 19,
    FF_SET_TIME = 20,
    FF_CONNECT = 21,
    FF_DISCONNECT = 22,
    FF_RESIZE = 23,
    // The numbering jumps from 23 to 31; the gap is part of the interface and must not be closed.
    FF_GET_NUM_PARAMETER_ELEMENTS = 31,
    FF_GET_PARAMETER_USAGE = 32,
    FF_GET_PLUGIN_SHORT_NAME = 33,
    FF_INITIALISE_V2 = 34,
    FF_GET_PARAMETER_ELEMENT_NAME = 35,
    FF_GET_PARAMETER_ELEMENT_VALUE = 36,
    FF_SET_PARAMETER_ELEMENT_VALUE = 37,
    FF_SET_BEAT_INFO = 38,
    FF_SET_HOSTINFO = 39,
    FF_SET_SAMPLERATE = 40,
    FF_GET_RANGE = 41,
    FF_GET_THUMBNAIL = 42,
    FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
    FF_GET_FILE_PARAMETER_EXTENSION = 44,
    FF_GET_PARAMETER_VISIBILITY = 45,
    FF_GET_PARAMETER_EVENTS = 46,
    FF_GET_NUM_ELEMENT_SEPARATORS = 47,
    FF_GET_SEPARATOR_ELEMENT_INDEX = 48,
    FF_ENABLE_PLUGIN_CAP = 49,
    FF_GET_PARAMETER_GROUP = 50,
    FF_GET_PARAMETER_DISPLAY_NAME = 51,
};

// Capability codes (input of FF_GET_PLUGIN_CAPS).
enum : uint32_t {
    // Sparse values, each written out because counting on from the previous one would give the
    // wrong code.
    FF_CAP_SET_TIME = 5,
    FF_CAP_MINIMUM_INPUT_FRAMES = 10,
    FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
    FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

// Parameter types (FF_GET_PARAMETER_TYPE).
enum : uint32_t {
    FF_TYPE_BOOLEAN = 0,
    FF_TYPE_EVENT = 1,
    FF_TYPE_RED = 2,
    FF_TYPE_GREEN = 3,
    FF_TYPE_BLUE = 4,
    FF_TYPE_XPOS = 5,
    FF_TYPE_YPOS = 6,
    // Jumps from 6 to 10 here, and later from 14 to 100 and from 100 to 200.
    FF_TYPE_STANDARD = 10,
    FF_TYPE_OPTION = 11,
    FF_TYPE_BUFFER = 12,
    FF_TYPE_INTEGER = 13,
    FF_TYPE_FILE = 14,
    FF_TYPE_TEXT = 100,
    // Colour components have types of their own, so a colour is presented as several parameters,
    // one for each component.
    FF_TYPE_HUE = 200,
    FF_TYPE_SATURATION = 201,
    FF_TYPE_BRIGHTNESS = 202,
    FF_TYPE_ALPHA = 203,
};

struct PluginInfoStruct {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    // Fixed-width arrays: an id of 4 characters or a name of 16 fills its field and leaves no room
    // for a terminating zero, so readers must stop at the field's width.
    char PluginUniqueID[4];
    char PluginName[16];
    uint32_t PluginType;
};
// 4 + 4 + 4 + 16 + 4 bytes, with no padding.
static_assert(sizeof(PluginInfoStruct) == 32, "plugin information record");

struct PluginExtendedInfoStruct {
    uint32_t PluginMajorVersion;
    uint32_t PluginMinorVersion;
    const char* Description;
    const char* About;
    uint32_t FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "extended information record");
// FreeFrameExtendedDataSize ends at byte 28; 4 bytes of padding then align the pointer to 32.
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock) == 32, "extended data pointer");

struct FFGLViewportStruct {
    uint32_t x, y, width, height;
};
static_assert(sizeof(FFGLViewportStruct) == 16, "viewport record");

// Width and Height give the picture, HardwareWidth and HardwareHeight the texture that holds it.
// Their ratio is the largest texture coordinate to sample, as Sentinex::readInput computes it.
struct FFGLTextureStruct {
    uint32_t Width, Height;
    uint32_t HardwareWidth, HardwareHeight;
    uint32_t Handle;
};
static_assert(sizeof(FFGLTextureStruct) == 20, "texture record");

struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    // An array of pointers to records, not of records, so each entry needs its own null check.
    FFGLTextureStruct** inputTextures;
    uint32_t HostFBO;
};
static_assert(sizeof(ProcessOpenGLStruct) == 24, "frame record");
// numInputTextures takes 4 bytes, padding 4 and the pointer 8, which puts HostFBO at 16; 4 bytes
// of tail padding bring the record to 24.
static_assert(offsetof(ProcessOpenGLStruct, HostFBO) == 16, "frame record HostFBO");

struct SetParameterStruct {
    uint32_t ParameterNumber;
    FFMixed NewParameterValue;
};
// The 4-byte number is followed by 4 bytes of padding, because the union is aligned like a
// pointer.
static_assert(sizeof(SetParameterStruct) == 16 && offsetof(SetParameterStruct, NewParameterValue) == 8,
              "set parameter record");

struct GetRangeStruct {
    uint32_t parameterNumber;
    float min;
    float max;
};
static_assert(sizeof(GetRangeStruct) == 12, "range record");

struct GetParameterElementNameStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
};

struct SetParameterElementValueStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
    FFMixed NewParameterValue;
};
// Two 4-byte numbers fill the first 8 bytes, so the union follows without padding.
static_assert(sizeof(SetParameterElementValueStruct) == 16, "set element value record");

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

struct GetThumbnailStruct {
    uint32_t width;
    uint32_t height;
    void* rgbaPixelBuffer;
};

struct GetParameterEventsStruct {
    uint32_t numEvents;
    void* events;
};

struct GetSeparatorElementIndexStruct {
    uint32_t ParameterNumber;
    uint32_t SeparatorIndex;
};

struct GetFileParameterExtensionStruct {
    uint32_t ParameterNumber;
    uint32_t ExtensionNumber;
};

// A text buffer supplied by the caller: whoever fills it must write no more than maxToWrite bytes.
struct GetStringStructTag {
    char* buffer;
    uint32_t maxToWrite;
};

struct GetParameterGroupStruct {
    uint32_t parameterNumber;
    GetStringStructTag stringStruct;
};
// 4 bytes for the number, 4 of padding, then 16 for the nested record, whose own tail is padded by
// 4.
static_assert(sizeof(GetParameterGroupStruct) == 24, "parameter group record");

using FFLogCallback = void (*)(const char* message);
using PlugMainFunc = FFMixed(FF_CALL*)(uint32_t functionCode, FFMixed inputValue, FFInstanceID instanceID);
using SetLogCallbackFunc = void(FF_CALL*)(FFLogCallback callback);

// Float values travel as their bit pattern in UIntValue.
inline FFMixed ffFromFloat(float f) {
    FFMixed m{};
    // The braces initialise only the first member, 4 bytes wide. Writing the pointer sets the
    // whole word, so the other 4 bytes are not left indeterminate.
    m.PointerValue = nullptr;
    static_assert(sizeof(float) == sizeof(uint32_t), "float is 32 bits");
    uint32_t bits;
    // Copies the bits without converting the value: 1.0f travels as 0x3F800000, not as the integer
    // 1. memcpy also avoids breaking the aliasing rules, as a pointer cast would.
    __builtin_memcpy(&bits, &f, sizeof bits);
    m.UIntValue = bits;
    return m;
}

// The inverse of ffFromFloat. It reads only UIntValue, so a word made by ffFromUInt is
// reinterpreted, not converted: the integer 1 would come out as a tiny denormal, not 1.0.
inline float ffToFloat(FFMixed m) {
    float f;
    uint32_t bits = m.UIntValue;
    __builtin_memcpy(&f, &bits, sizeof f);
    return f;
}

inline FFMixed ffFromUInt(uint32_t v) {
    FFMixed m{};
    // Clears the whole word first, as in ffFromFloat, so reading PointerValue gives no stray
    // bytes.
    m.PointerValue = nullptr;
    m.UIntValue = v;
    return m;
}

inline FFMixed ffFromPointer(const void* p) {
    FFMixed m{};
    // The cast is needed because PointerValue is not const; data that was const must still not be
    // written through it.
    m.PointerValue = const_cast<void*>(p);
    return m;
}
