// The OpenGL interface that every file which draws includes: GLEW's declarations on Linux (and
// macOS), our own small loader's on Windows, where Debian has no GLEW to link.
#pragma once

#if defined(_WIN32)
#include "platform/gl_win32.h"
#else
#include <GL/glew.h>
#endif
