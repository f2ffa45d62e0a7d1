// Reaches into a Sentinex for tests and benchmarks: the program-text seam of initialise-GL, the
// display list the composite draws, and the GL names it owns. Not part of the plugin.
#pragma once

#include <vector>

#include "effect/sentinex.h"

struct SentinexTestAccess {
    static FFResult initialiseGL(Sentinex& effect, const FFGLViewportStruct* viewport, const ProgramTexts& texts) {
        return effect.initialiseGL(viewport, texts);
    }
    static std::vector<const Target*>& shown(Sentinex& effect) { return effect.shown; }
    static const FFGLViewportStruct& hostViewport(const Sentinex& effect) { return effect.hostViewport; }

    // Every GL name initialise-GL makes, in build order.
    static std::vector<GLuint> glNames(const Sentinex& effect) {
        return {effect.copyProgram.GetGLID(),       effect.compositeProgram.GetGLID(),
                effect.lineProgram.GetGLID(),       effect.downsampleProgram.GetGLID(),
                effect.dualFilterProgram.GetGLID(), effect.blurProgram.GetGLID(),
                effect.screenQuad.vertexArray,      effect.screenQuad.vertexBuffer,
                effect.readbackBuffer,              effect.lineVertexArray,
                effect.lineVertexBuffer};
    }
};
