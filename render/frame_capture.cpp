/*
 * Takes small copies of the input off the GPU for face detection. Each captureAndSubmit call first
 * tries to finish the pending read-back and hand its pixels to the worker, then may draw a new
 * downscaled copy and queue its read-back behind a fence. One capture is in flight at a time:
 * readbackPending guards the single buffer and fence, which FrameCapture keeps between calls.
 */
#include "render/frame_capture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "detect/face_search.h"
#include "ffgl/ffglex/ffgl_scoped_bindings.h"

bool fenceSignalled(GLsync fence) {
    // The flush bit pushes the fence to the GPU; without it, polling with a zero timeout might
    // never see it signalled. A failed wait counts as not signalled.
    const GLenum state = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    return state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED;
}

CaptureSize captureSize(float W, float H, int detectWidth) {
    // Both sides are truncated: 1920 x 1080 with detectWidth 480 gives 480 x 270, while 3840 x 100
    // gives 12 lines, raised to 16. W must be at least 1, or the width becomes 0.
    const int cw = std::min(static_cast<int>(W), detectWidth);
    const int ch = std::max(static_cast<int>(static_cast<float>(cw) * H / W), 16);
    return {cw, ch};
}

namespace {

// Maps the finished read-back and submits it; false when the read-back is still in flight or the
// worker is not ready for it (it then stays pending and no new capture may start).
bool takeReadback(FrameCapture& c, Worker& worker, const CaptureSettings& settings, uint64_t frameCount) {
    // No fence could be made: treat the read-back as finished rather than stalling detection forever.
    const bool signalled = !c.readbackFence || c.pollFence(c.readbackFence);
    // The fence is waited for only so long: a capture from frame 100 holds out up to frame 108,
    // and from 109 on it may be mapped unsignalled, where mapping can block.
    if (!signalled && frameCount <= c.captureFrame + 8)
        return false;
    // Leaves the fence and the pending flag untouched, so the next frame tries again.
    if (!worker.isIdle())
        return false;

    if (c.readbackFence) {
        glDeleteSync(c.readbackFence);
        c.readbackFence = nullptr;
    }
    // The size the read-back was made with, as detectWidth may have changed since.
    const size_t bytes = static_cast<size_t>(c.readbackWidth) * static_cast<size_t>(c.readbackHeight) * 4;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, c.readbackBuffer);
    const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
    if (mapped) {
        std::vector<uint8_t> pixels(bytes);
        std::memcpy(pixels.data(), mapped, bytes);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        const FaceSearch search = faceSearch(settings.minFaceFraction, settings.sensitivity, c.readbackWidth);
        worker.submitRequest(std::move(pixels), c.readbackWidth, c.readbackHeight, search.minFacePixels,
                             search.scoreThreshold);
        c.detectionTime = c.captureTime;
    }
    // Reached after a failed mapping too: that capture is dropped, and clearing the pending flag
    // lets a new one start.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    c.readbackPending = false;
    return true;
}

void drawDownscaledCopy(const FrameCapture& c, const FrameValues& frame, ffglex::FFGLShader& copyProgram,
                        const ffglex::FFGLScreenQuad& quad) {
    glBindFramebuffer(GL_FRAMEBUFFER, c.captureTarget.framebuffer);
    glViewport(0, 0, c.captureTarget.width, c.captureTarget.height);
    ffglex::ScopedShaderBinding program(copyProgram.GetGLID());
    ffglex::ScopedTextureBinding input(GL_TEXTURE0, frame.input.handle);
    copyProgram.Set("uTex", 0);
    copyProgram.Set("uMaxUV", frame.input.maxU, frame.input.maxV);
    ffglex::drawScreenQuad(quad);
}

void startReadback(FrameCapture& c, CaptureSize size, double time, uint64_t frameCount) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, c.readbackBuffer);
    if (size.width != c.readbackWidth || size.height != c.readbackHeight) {
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(size.width) * size.height * 4, nullptr,
                     GL_STREAM_READ);
        c.readbackWidth = size.width;
        c.readbackHeight = size.height;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // With a pack buffer bound, the null pointer means offset 0 into it, and the copy is queued
    // instead of waited for. It reads the framebuffer that drawDownscaledCopy left bound.
    glReadPixels(0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    c.readbackFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    c.readbackPending = true;
    c.captureFrame = frameCount;
    c.lastCaptureTime = c.captureTime = time;
}

}  // namespace

void captureAndSubmit(FrameCapture& c, Worker& worker, const CaptureInput& input, ffglex::FFGLShader& copyProgram,
                      const ffglex::FFGLScreenQuad& quad) {
    const CaptureSettings& settings = input.settings;
    if (c.readbackPending && !takeReadback(c, worker, settings, input.frameCount))
        return;
    if (!worker.isIdle())
        return;
    // A rate of 4 gives 0.25 s; rates of 1 or below all give one second, which also avoids
    // dividing by zero.
    const double interval = settings.detectRate > 1.0f ? 1.0 / static_cast<double>(settings.detectRate) : 1.0;
    if (input.time - c.lastCaptureTime < interval)
        return;

    const CaptureSize size = captureSize(input.frame.width, input.frame.height, settings.detectWidth);
    if (c.captureTarget.ensure(size.width, size.height, GL_RGBA8)) {
        drawDownscaledCopy(c, input.frame, copyProgram, quad);
        startReadback(c, size, input.time, input.frameCount);
    }
}

void releaseCapture(FrameCapture& c) {
    c.captureTarget.release();
    if (c.readbackFence) {
        glDeleteSync(c.readbackFence);
        c.readbackFence = nullptr;
    }
    if (c.readbackBuffer)
        glDeleteBuffers(1, &c.readbackBuffer);
    c.readbackBuffer = 0;
    c.readbackWidth = c.readbackHeight = 0;  // the storage went with the buffer
    c.readbackPending = false;
}
