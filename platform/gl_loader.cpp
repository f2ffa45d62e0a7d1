#include "platform/gl_loader.h"

#include <atomic>
#include <mutex>

namespace platform {
namespace {
// Two host threads may instantiate at the same moment: the entry points are global to the process,
// so one of them fills them while the other waits.
std::mutex loadLock;
std::atomic<bool> entryPointsLoaded{false};
}  // namespace

bool loadGLEntryPoints() {
    if (entryPointsLoaded.load(std::memory_order_acquire))
        return true;
    std::lock_guard<std::mutex> lock(loadLock);
    if (!entryPointsLoaded.load(std::memory_order_relaxed) && resolveGLEntryPoints())
        entryPointsLoaded.store(true, std::memory_order_release);
    return entryPointsLoaded.load(std::memory_order_relaxed);
}
}  // namespace platform
