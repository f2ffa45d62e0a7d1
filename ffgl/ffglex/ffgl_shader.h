// Shader program wrapper: compiles and links one program and caches uniform locations by name.
#pragma once

#include "platform/gl.h"

#include <string>
#include <unordered_map>

namespace ffglex {

class FFGLShader {
public:
    FFGLShader() = default;
    ~FFGLShader() = default;  // GL names are released by FreeGLResources, on the GL thread
    FFGLShader(const FFGLShader&) = delete;
    FFGLShader& operator=(const FFGLShader&) = delete;

    // True only when both stages compile and the program links; on failure nothing is left behind.
    bool Compile(const std::string& vertexText, const std::string& fragmentText);
    // The same with a geometry stage between them; an empty geometry text builds without one.
    bool Compile(const std::string& vertexText, const std::string& geometryText, const std::string& fragmentText);
    void FreeGLResources();

    GLuint GetGLID() const { return programId; }
    bool IsReady() const { return programId != 0; }

    GLint FindUniform(const char* name);
    void Set(const char* name, int value);
    void Set(const char* name, float value);
    void Set(const char* name, float x, float y);
    void Set(const char* name, float x, float y, float z);
    void Set(const char* name, float x, float y, float z, float w);

private:
    GLuint vertexShaderId = 0;
    GLuint geometryShaderId = 0;
    GLuint fragmentShaderId = 0;
    GLuint programId = 0;
    std::unordered_map<std::string, GLint> uniformLocations;
};

// Binds a program for the lifetime of the scope; unbinds on every exit path.
class ScopedShaderBinding {
public:
    explicit ScopedShaderBinding(GLuint program) { glUseProgram(program); }
    ~ScopedShaderBinding() { glUseProgram(0); }
    ScopedShaderBinding(const ScopedShaderBinding&) = delete;
    ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;
};

}  // namespace ffglex
