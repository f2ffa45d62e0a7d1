// Every program is built here: "#version 410 core", the constants shared with C++, the shared
// prelude, then the fragment body; the vertex shader is the caller's or the full-screen quad's.
#pragma once

#include <string>

#include "ffgl/ffglex/ffgl_shader.h"

// Sent to the host log when a build fails.
inline constexpr const char* shaderFailureMessage = "Mireline: shader compile failed";

bool buildProgram(ffglex::FFGLShader& program, const char* fragmentBody, const char* vertexText = nullptr);

// The same with the tile geometry stage: the full-screen quad drawn once per tile rectangle of a
// batch (see render/composite_tiled.h). `defines` go before the constants of every stage.
bool buildTiledProgram(ffglex::FFGLShader& program, const std::string& defines, const char* fragmentBody);
