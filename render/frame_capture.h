// Frame capture for detection: a small copy of the input is read back asynchronously behind a fence
// and handed to the worker a few frames later, so the GL thread never waits for the GPU or the worker.
#pragma once

#include "platform/gl.h"

#include <cstdint>

#include "detect/worker.h"
#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "render/render_target.h"
#include "track/frame_values.h"

// Zero-timeout poll: true once the GPU has passed the fence.
bool fenceSignalled(GLsync fence);

struct FrameCapture {
    RenderTarget captureTarget;
    GLuint readbackBuffer = 0;
    int32_t readbackWidth = 0, readbackHeight = 0;  // size the buffer's storage was allocated for
    GLsync readbackFence = nullptr;
    bool readbackPending = false;
    uint64_t captureFrame = 0;      // frameCount of the frame that issued the pending read-back
    double lastCaptureTime = -10.0;
    double captureTime = 0.0;       // time of the pending capture
    double detectionTime = 0.0;     // capture time of the request last handed to the worker
    bool (*pollFence)(GLsync) = fenceSignalled;  // replaceable in tests: llvmpipe always signals at once
};

// What the parameters ask of detection this frame.
struct CaptureSettings {
    int detectWidth;    // 480, 720, 960 or 1280 ("Detect Size")
    float detectRate;   // captures per second ("Detect Rate")
    float minFaceFraction;  // "Min Face Size": of the capture width, 0..1
    float sensitivity;  // "Sensitivity", 0..1
};

struct CaptureSize {
    int width, height;
};

// The capture keeps the composition's aspect ratio: at most `detectWidth` and W wide, at least 16 high.
CaptureSize captureSize(float W, float H, int detectWidth);

// One frame as the capture step reads it.
struct CaptureInput {
    CaptureSettings settings;
    FrameValues frame;
    double time = 0.0;
    uint64_t frameCount = 0;
};

// Stage A takes a finished read-back to the idle worker; stage B starts a new capture when the
// worker is idle and the detection interval has passed. When it has drawn, the capture target stays
// bound: the frame's drawing binds its output (drawFrame), the one place that does.
void captureAndSubmit(FrameCapture& capture, Worker& worker, const CaptureInput& input, ffglex::FFGLShader& copyProgram,
                      const ffglex::FFGLScreenQuad& quad);

// Deletes the capture target, the read-back buffer and any fence, and forgets a pending read-back.
void releaseCapture(FrameCapture& capture);
