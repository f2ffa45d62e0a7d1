// OBS's GL device caches its bindings and skips calls it believes redundant, so a foreign renderer
// must hand the context back exactly as it found it: this snapshot is taken before every plugin call
// and put back after it.
#pragma once

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

// Units OBS's device uses (GS_MAX_TEXTURES).
constexpr int kGuardedTextureUnits = 8;

struct GlStateSnapshot {
    GLint program = 0;
    GLint activeTexture = GL_TEXTURE0;
    GLint texture2D[kGuardedTextureUnits] = {};
    GLint texture3D[kGuardedTextureUnits] = {};
    GLint textureCube[kGuardedTextureUnits] = {};
    GLint textureRectangle[kGuardedTextureUnits] = {};
    GLint sampler[kGuardedTextureUnits] = {};
    GLint vertexArray = 0;
    GLint arrayBuffer = 0;
    GLint pixelPackBuffer = 0, pixelUnpackBuffer = 0;
    GLint uniformBuffer = 0, copyReadBuffer = 0, copyWriteBuffer = 0;
    GLint drawFramebuffer = 0, readFramebuffer = 0, renderbuffer = 0;
    GLint viewport[4] = {};
    GLint scissorBox[4] = {};
    GLboolean scissorTest = GL_FALSE;
    GLboolean blend = GL_FALSE;
    GLint blendSrcRgb = GL_ONE, blendDstRgb = GL_ZERO, blendSrcAlpha = GL_ONE, blendDstAlpha = GL_ZERO;
    GLint blendEquationRgb = GL_FUNC_ADD, blendEquationAlpha = GL_FUNC_ADD;
    GLfloat blendColor[4] = {};
    GLboolean depthTest = GL_FALSE, depthMask = GL_TRUE;
    GLint depthFunc = GL_LESS;
    GLboolean cullFace = GL_FALSE;
    GLint cullFaceMode = GL_BACK, frontFace = GL_CCW;
    GLboolean stencilTest = GL_FALSE;
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean framebufferSrgb = GL_FALSE;
    GLint packAlignment = 4, unpackAlignment = 4, unpackRowLength = 0;
};

GlStateSnapshot saveGlState();
void restoreGlState(const GlStateSnapshot& state);
// Clears errors the plugin left pending (OBS would blame its own next call); returns how many.
int drainGlErrors();
