// Reaches into a Sentinex for tests and benchmarks: the program-text seam of initialise-GL, the
// targets the frame shows, and the GL objects it owns. Not part of the plugin.
#pragma once

#include <vector>

#include "effect/sentinex.h"
#include "track/parameters.h"

struct SentinexTestAccess {
    static FFResult initialiseGL(Sentinex& fx, const FFGLViewportStruct* viewport, const ProgramTexts& texts) {
        return fx.initialiseGL(viewport, texts);
    }

    // Replaces the tracker's targets with copies of these. Detection is stopped first so that no
    // batch of results makes them miss or fade: the frames then show exactly these targets (largest
    // first, as the display list orders them).
    static void show(Sentinex& fx, const std::vector<const Target*>& list) {
        fx.worker.shutdown();
        fx.tracker.targets.clear();
        for (const Target* target : list)
            fx.tracker.targets.push_back(*target);
    }
    static const std::vector<const Target*>& shown(const Sentinex& fx) { return fx.shown; }
    static const TrackerState& tracker(const Sentinex& fx) { return fx.tracker; }
    static const FrameCapture& capture(const Sentinex& fx) { return fx.capture; }
    static const BlurBank& blurBank(const Sentinex& fx) { return fx.drawing.blurBank; }
    // Deletes the blur chain's programs, as a context that lost them would have.
    static void freeBlurPrograms(Sentinex& fx) {
        for (ffglex::FFGLShader* program :
             {&fx.drawing.downsampleProgram, &fx.drawing.dualFilterProgram, &fx.drawing.blurProgram})
            program->FreeGLResources();
    }
    static const FFGLViewportStruct& hostViewport(const Sentinex& fx) { return fx.hostViewport; }

    // Every GL name initialise-GL makes, in build order.
    static std::vector<GLuint> glNames(const Sentinex& fx) {
        const FrameDrawing& d = fx.drawing;
        return {fx.copyProgram.GetGLID(),      d.compositeVariants.anyCount.composite.shader.GetGLID(),
                d.lineProgram.GetGLID(),       d.downsampleProgram.GetGLID(),
                d.dualFilterProgram.GetGLID(), d.blurProgram.GetGLID(),
                fx.screenQuad.vertexArray,     fx.screenQuad.vertexBuffer,
                fx.capture.readbackBuffer,     d.lineBuffers.vertexArray.id,
                d.lineBuffers.vertexBuffer.id};
    }

    // Parameter ids (track/parameters.h), by the names the tests use.
    static uint32_t detectRate(const Sentinex&) { return pDetectRate; }
    static uint32_t censor(const Sentinex&) { return pCensor; }
    static uint32_t censorType(const Sentinex&) { return pCensorType; }
    static uint32_t censorAmount(const Sentinex&) { return pCensorAmount; }
    static uint32_t lines(const Sentinex&) { return pLines; }
    static uint32_t labels(const Sentinex&) { return pLabels; }
    static uint32_t lineBundle(const Sentinex&) { return pLineBundle; }
    static uint32_t dashed(const Sentinex&) { return pDashedStream; }
};
