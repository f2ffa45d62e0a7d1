#include "render/composite_pass.h"

#include "ffgl/ffglex/ffgl_scoped_bindings.h"
#include "render/build_program.h"

CompositeUniformLocations findCompositeUniforms(GLuint program) {
    auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
    CompositeUniformLocations l;
    l.inputUnit = at("uTex");
    l.maxUV = at("uMaxUV");
    l.res = at("uRes");
    l.boxes = at("uBoxes");
    l.info = at("uInfo");
    l.boxCount = at("uNB");
    l.style = at("uStyle");
    l.shape = at("uShape");
    l.fit = at("uFit");
    l.background = at("uBg");
    l.labels = at("uLabel");
    l.thickness = at("uThick");
    l.padding = at("uPad");
    l.labelCell = at("uLS");
    l.dimAmount = at("uDim");
    l.boxFill = at("uFill");
    l.faceColor = at("uFaceCol");
    l.bodyColor = at("uBodyCol");
    l.time = at("uTime");
    l.blurUnit = at("uBlur");
    l.censor = at("uCensor");
    l.censorType = at("uCType");
    l.pixelCell = at("uPixel");
    l.hasBlur = at("uHasBlur");
    l.cornerRound = at("uRound");
    return l;
}

namespace {
void setColor(GLint location, const mire::Color& c) { glUniform4f(location, c.r, c.g, c.b, c.a); }
}  // namespace

bool buildCompositeProgram(CompositeProgram& program, const char* fragmentBody) {
    if (!buildProgram(program.shader, fragmentBody))
        return false;
    program.uniforms = findCompositeUniforms(program.shader.GetGLID());
    return true;
}

void releaseCompositeProgram(CompositeProgram& program) {
    program.shader.FreeGLResources();
    program.uniforms = {};
}

void setCompositeUniforms(const CompositeUniformLocations& at, const CompositeUniforms& u) {
    glUniform1i(at.inputUnit, u.inputUnit);
    glUniform2f(at.maxUV, u.maxU, u.maxV);
    glUniform2f(at.res, u.width, u.height);
    if (u.boxCount > 0) {
        glUniform4fv(at.boxes, u.boxCount, u.boxes);
        glUniform4fv(at.info, u.boxCount, u.info);
    }
    glUniform1i(at.boxCount, u.boxCount);
    glUniform1i(at.style, u.style);
    glUniform1i(at.shape, u.shape);
    glUniform1i(at.fit, u.fit);
    glUniform1i(at.background, u.background);
    glUniform1i(at.labels, u.labels);
    glUniform1f(at.thickness, u.thickness);
    glUniform1f(at.padding, u.padding);
    glUniform1f(at.labelCell, u.labelCell);
    glUniform1f(at.dimAmount, u.dimAmount);
    glUniform1f(at.boxFill, u.boxFill);
    setColor(at.faceColor, u.faceColor);
    setColor(at.bodyColor, u.bodyColor);
    glUniform1f(at.time, u.time);
    glUniform1i(at.blurUnit, u.blurUnit);
    glUniform1i(at.censor, u.censor);
    glUniform1i(at.censorType, u.censorType);
    glUniform1f(at.pixelCell, u.pixelCell);
    glUniform1i(at.hasBlur, u.hasBlur);
    glUniform1f(at.cornerRound, u.cornerRound);
}

void drawCompositePass(const CompositeProgram& program, const ffglex::FFGLScreenQuad& quad,
                       const CompositeUniforms& uniforms, GLuint inputTexture, GLuint blurTexture) {
    ffglex::ScopedShaderBinding use(program.shader.GetGLID());
    ffglex::ScopedTextureBinding input(GL_TEXTURE0, inputTexture);
    ffglex::ScopedTextureBinding blur(GL_TEXTURE1, blurTexture != 0 ? blurTexture : inputTexture);
    setCompositeUniforms(program.uniforms, uniforms);
    ffglex::drawScreenQuad(quad);
}
