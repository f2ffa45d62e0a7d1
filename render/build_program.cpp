/*
 * Joins pieces of shader text in a fixed order and compiles them; a failed build sends one fixed
 * message to the host log and returns false.
 */
#include "render/build_program.h"

#include <string>

#include "ffgl/ffgl_log.h"
#include "render/glsl_constants.h"
#include "render/shader_sources.h"

bool buildProgram(ffglex::FFGLShader& program, const char* fragmentBody, const char* vertexText) {
    // A caller's vertexText gets none of this header, so it must bring its own.
    const std::string fragment = std::string("#version 410 core\n") + glslConstants() + common_prelude + fragmentBody;
    if (program.Compile(vertexText ? vertexText : vs_quad, fragment))
        return true;
    ffgl::log(shaderFailureMessage);
    return false;
}

bool buildTiledProgram(ffglex::FFGLShader& program, const std::string& defines, const char* fragmentBody) {
    // GLSL wants #version ahead of everything else, so the defines follow it.
    const std::string head = std::string("#version 410 core\n") + defines + glslConstants();
    if (program.Compile(head + vs_quad_tiles, head + gs_tiles, head + common_prelude + fragmentBody))
        return true;
    ffgl::log(shaderFailureMessage);
    return false;
}
