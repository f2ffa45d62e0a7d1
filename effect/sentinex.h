// Sentinex: the effect instance. Owns its parameters (through mire::Base), its detection worker,
// its targets and every GL object it draws with.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gl.h"

#include "detect/worker.h"
#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "framework/mire_base.h"
#include "render/frame_capture.h"
#include "render/frame_drawing.h"
#include "render/gl_limits.h"
#include "render/render_target.h"
#include "render/shader_sources.h"
#include "track/box_layout.h"
#include "track/frame_values.h"
#include "track/target.h"
#include "track/tracker.h"

class Sentinex : public mire::Base {
public:
    Sentinex();
    ~Sentinex() override;

    FFResult InitGL(const FFGLViewportStruct* viewport) override;
    FFResult DeInitGL() override;
    FFResult ProcessOpenGL(ProcessOpenGLStruct* data) override;

    uint64_t processedFrames() const { return frameCount; }

    // The look the parameters give a frame's drawing.
    FrameLook frameLook() const;

private:
    // Tests reach the build seam and the display list through this; the host never sees it.
    friend struct SentinexTestAccess;

    void declareParameters();
    FFResult initialiseGL(const FFGLViewportStruct* viewport, const ProgramTexts& texts);
    bool readInput(const ProcessOpenGLStruct* data, InputTexture& input) const;
    CaptureSettings captureSettings() const;
    void takeDetections();

    ffglex::FFGLShader copyProgram;
    ffglex::FFGLScreenQuad screenQuad;  // the full-screen triangles of the capture copy and the drawing
    FrameDrawing drawing;  // the programs, buffers and blur bank of the frame's drawing

    FrameCapture capture;  // capture target, read-back buffer and fence, capture and detection times
    uint64_t frameCount = 0;
    GLLimits glLimits;  // of the host's context, read at GL initialisation

    Worker worker;

    TrackerState tracker;  // targets in creation order, and the next id
    // The targets drawn this frame, largest first: the tracker's display list.
    std::vector<const Target*> shown;
};
