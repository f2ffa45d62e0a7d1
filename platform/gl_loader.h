// Resolves the OpenGL entry points for the context current on the calling thread, once per
// process. False when no context is current or an entry point is missing; a later call tries again.
#pragma once

namespace platform {
bool loadGLEntryPoints();

// Each system's own resolution of every entry point (GLEW, or our WGL loader). Called only by
// loadGLEntryPoints, under its lock.
bool resolveGLEntryPoints();
}  // namespace platform
