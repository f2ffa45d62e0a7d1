/*
 * Builds a program from source texts and sets its uniforms by name. Compile passes each text
 * through compileStage, links the results and keeps the ids in the object; on a compile or link
 * failure it frees everything, so programId is either 0 or a linked program. Set finds locations
 * through a cache that lasts as long as the program. These calls need a current GL context.
 */
#include "ffgl/ffglex/ffgl_shader.h"

#include <cstdio>
#include <vector>

namespace ffglex {
namespace {

void report(const char* prefix, const std::string& log) { std::fprintf(stdout, "%s%s\n", prefix, log.c_str()); }

// Returns a shader the caller owns, or 0 after printing the driver's log and deleting the failed
// object.
GLuint compileStage(GLenum stage, const std::string& text, const char* prefix) {
    GLuint shader = glCreateShader(stage);
    if (shader == 0)
        return 0;
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating NUL and may be 0, so at least one character is
    // allocated.
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    report(prefix, log);
    glDeleteShader(shader);
    return 0;
}

}  // namespace

bool FFGLShader::Compile(const std::string& vertexText, const std::string& fragmentText) {
    return Compile(vertexText, std::string(), fragmentText);
}

bool FFGLShader::Compile(const std::string& vertexText, const std::string& geometryText,
                         const std::string& fragmentText) {
    // Refused before anything is freed, so a program built earlier survives an empty text.
    if (vertexText.empty() || fragmentText.empty())
        return false;
    FreeGLResources();
    vertexShaderId = compileStage(GL_VERTEX_SHADER, vertexText, "Vertex Shader error: ");
    if (vertexShaderId && !geometryText.empty())
        geometryShaderId = compileStage(GL_GEOMETRY_SHADER, geometryText, "Geometry Shader error: ");
    const bool geometryReady = geometryText.empty() || geometryShaderId != 0;
    // Each stage is compiled only if the ones before it succeeded, so a broken vertex text
    // produces one error, not several. An empty geometry text counts as ready.
    fragmentShaderId = vertexShaderId && geometryReady
                           ? compileStage(GL_FRAGMENT_SHADER, fragmentText, "Fragment Shader error: ")
                           : 0;
    if (vertexShaderId && fragmentShaderId)
        programId = glCreateProgram();
    // FreeGLResources has zeroed programId above, so 0 here means that a stage failed or no
    // program could be created.
    if (programId == 0) {
        FreeGLResources();
        return false;
    }
    glAttachShader(programId, vertexShaderId);
    if (geometryShaderId)
        glAttachShader(programId, geometryShaderId);
    glAttachShader(programId, fragmentShaderId);
    glLinkProgram(programId);
    GLint ok = GL_FALSE;
    glGetProgramiv(programId, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(programId, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
        glGetProgramInfoLog(programId, length, nullptr, log.data());
        report("Program link error: ", log);
        FreeGLResources();
        return false;
    }
    return true;
}

void FFGLShader::FreeGLResources() {
    if (vertexShaderId)
        glDeleteShader(vertexShaderId);
    if (geometryShaderId)
        glDeleteShader(geometryShaderId);
    if (fragmentShaderId)
        glDeleteShader(fragmentShaderId);
    if (programId)
        glDeleteProgram(programId);
    // Zeroing makes a second call harmless; the locations go too, because the next program may
    // number its uniforms differently.
    vertexShaderId = geometryShaderId = fragmentShaderId = programId = 0;
    uniformLocations.clear();
}

GLint FFGLShader::FindUniform(const char* name) {
    auto it = uniformLocations.find(name);
    if (it != uniformLocations.end())
        return it->second;
    GLint location = programId ? glGetUniformLocation(programId, name) : -1;
    // A name the program lacks is stored as -1, so it is looked up once; glUniform calls ignore
    // that location.
    uniformLocations.emplace(name, location);
    return location;
}

// The glUniform calls write to the program in use, so this one must be bound before any Set.
void FFGLShader::Set(const char* name, int value) { glUniform1i(FindUniform(name), value); }
void FFGLShader::Set(const char* name, float value) { glUniform1f(FindUniform(name), value); }
void FFGLShader::Set(const char* name, float x, float y) { glUniform2f(FindUniform(name), x, y); }
void FFGLShader::Set(const char* name, float x, float y, float z) { glUniform3f(FindUniform(name), x, y, z); }
void FFGLShader::Set(const char* name, float x, float y, float z, float w) {
    glUniform4f(FindUniform(name), x, y, z, w);
}

}  // namespace ffglex
