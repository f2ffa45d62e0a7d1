// Keeping the plugin's code loaded as long as its threads may run. Windows unloads a DLL under its
// loader lock, which an exiting thread needs too, so a join there never returns; and a thread left
// running (or still starting) in an unloaded DLL crashes the host. So on Windows the DLL pins itself
// before it makes its first plugin object (each may own a thread): a host's FreeLibrary then leaves
// it loaded, and it goes only with the process, after Windows has ended every thread.
#pragma once

namespace platform {

// Idempotent; does nothing where an unload may join threads (Linux, macOS).
void keepLibraryLoaded();

#if defined(_WIN32)
constexpr bool canJoinThreadsAtUnload = false;
#else
constexpr bool canJoinThreadsAtUnload = true;
#endif

}  // namespace platform
