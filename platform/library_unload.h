// Whether a library may join its threads while the system unloads it. Windows unloads a DLL under
// its loader lock, which an exiting thread needs too: a join there never returns.
#pragma once

namespace platform {
#if defined(_WIN32)
constexpr bool canJoinThreadsAtUnload = false;
#else
constexpr bool canJoinThreadsAtUnload = true;
#endif
}  // namespace platform
