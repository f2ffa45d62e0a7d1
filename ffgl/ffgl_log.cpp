/*
 * Keeps one host callback for the process in an atomic read once per message; with none
 * registered, messages are dropped.
 */
#include "ffgl/ffgl_log.h"

#include <atomic>

namespace ffgl {
namespace {
std::atomic<FFLogCallback> logCallback{nullptr};
}

void setLogCallback(FFLogCallback callback) { logCallback.store(callback); }

void log(const char* message) {
    if (FFLogCallback callback = logCallback.load())
        callback(message);
}
}  // namespace ffgl
