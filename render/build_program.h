// Every program is built here: "#version 410 core", the constants shared with C++, the shared
// prelude, then the fragment body; the vertex shader is the caller's or the full-screen quad's.
#pragma once

#include "ffgl/ffglex/ffgl_shader.h"

// Sent to the host log when a build fails.
inline constexpr const char* shaderFailureMessage = "Mireline: shader compile failed";

bool buildProgram(ffglex::FFGLShader& program, const char* fragmentBody, const char* vertexText = nullptr);
