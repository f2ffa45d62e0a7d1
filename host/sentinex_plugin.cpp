// Binds the Sentinex effect to the FFGL layer: its identity and its factory.
#include <new>

#include "effect/sentinex.h"
#include "ffgl/ffgl_plugin_info.h"

namespace {
FFResult createSentinex(CFFGLPlugin** instance) {
    // Construction can fail for lack of memory or of a thread; the host then sees FAIL.
    try {
        *instance = new Sentinex();
    } catch (...) {
        *instance = nullptr;
        return FF_FAIL;
    }
    return FF_SUCCESS;
}
}  // namespace

const FFGLPluginDescription& ffglPluginDescription() {
    static const FFGLPluginDescription description{
        createSentinex,
        "SNTX",
        "Sentinex Lens",
        2,
        1,
        1,
        0,
        FF_EFFECT,
        "Mireline Sentinex v2: CCTV face/body tracking boxes in any shape, latency prediction, censor blur, data "
        "lines",
        "Mireline by Tarnwick",
    };
    return description;
}
