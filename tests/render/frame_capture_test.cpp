/*
 * Checks how an output frame reaches the detection worker: it is drawn into a target of the
 * detection size, read back into a pixel buffer behind a fence, and submitted as a request on a
 * later frame. The pending readback lives in the fixture's capture between calls of run, so each
 * test is a sequence of frames whose order matters. Time and frame number are passed in by the
 * test, so the capture interval doesn't depend on a real clock.
 */
#include <gtest/gtest.h>

#include "render/build_program.h"
#include "render/shader_sources.h"
#include "tests/support/gl_test.h"
#include "tests/support/worker_access.h"
#include "render/frame_capture.h"

namespace {

// Put into capture.pollFence to act as a GPU that never finishes.
bool neverSignalled(GLsync) { return false; }

// Requests stay inspectable: the worker's thread is never started, so a submitted request stays pending.
class FrameCaptureTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(buildProgram(copyProgram, fs_copy));
        ASSERT_TRUE(ffglex::initialiseScreenQuad(quad));
        glGenBuffers(1, &capture.readbackBuffer);
        // Top half red, bottom half blue (rows bottom first).
        std::vector<unsigned char> pixels(64 * 48 * 4);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                unsigned char* p = &pixels[(y * 64 + x) * 4];
                p[0] = y >= 24 ? 255 : 0;
                p[2] = y < 24 ? 255 : 0;
                p[3] = 255;
            }
        input = testgl::makeTexture(64, 48, pixels);
    }
    void TearDown() override {
        releaseCapture(capture);
        copyProgram.FreeGLResources();
        ffglex::releaseScreenQuad(quad);
        glDeleteTextures(1, &input);
    }

    // W and H set only the output size; the input stays the 64 x 48 texture. At the default size
    // of run nothing is scaled and the pixels arrive unchanged.
    FrameValues frame(float W, float H) {
        FrameValues f;
        f.input = {input, 1.0f, 1.0f, 64, 48};
        f.width = W;
        f.height = H;
        return f;
    }
    void run(Worker& worker, const CaptureSettings& settings, double time, uint64_t frameCount, float W = 64,
             float H = 48) {
        captureAndSubmit(capture, worker, {settings, frame(W, H), time, frameCount}, copyProgram, quad);
    }

    ffglex::FFGLShader copyProgram;
    ffglex::FFGLScreenQuad quad;
    FrameCapture capture;
    GLuint input = 0;
    CaptureSettings settings{720, 30.0f, 0.15f, 0.5f};
};

}  // namespace

TEST(CaptureSize, KeepsAspectWithinDetectWidthAndAtLeast16High) {
    struct Case {
        float W, H;
        int detectWidth, width, height;
    };
    // Width is the smaller of W and detectWidth, and height follows the aspect: 720 * 1080 / 1920
    // = 405. 4000 x 10 would give 1.8 rows and is raised to 16, where the aspect no longer holds.
    for (Case c : {Case{1920, 1080, 720, 720, 405}, Case{640, 480, 1280, 640, 480}, Case{4000, 10, 720, 720, 16},
                   Case{1280, 720, 480, 480, 270}, Case{1, 1, 720, 1, 16}}) {
        const CaptureSize s = captureSize(c.W, c.H, c.detectWidth);
        EXPECT_EQ(s.width, c.width) << c.W << "x" << c.H;
        EXPECT_EQ(s.height, c.height) << c.W << "x" << c.H;
    }
}

TEST_F(FrameCaptureTest, FirstFrameCapturesAtOnceAndSubmitsOnTheNext) {
    Worker worker;
    run(worker, settings, 0.0, 1);
    EXPECT_TRUE(capture.readbackPending);
    EXPECT_EQ(capture.captureFrame, 1u);
    EXPECT_EQ(capture.readbackWidth, 64);
    EXPECT_EQ(capture.readbackHeight, 48);

    // The capture leaves its own target bound, never a pack buffer: the frame's drawing binds the host's.
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(static_cast<GLuint>(framebuffer), capture.captureTarget.framebuffer);
    GLint pack = -1;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack);
    EXPECT_EQ(pack, 0);

    // Half a second is well past the interval, yet this call leaves no new capture pending: the
    // worker now holds the request it has just been given.
    run(worker, settings, 0.5, 2);
    EXPECT_FALSE(capture.readbackPending);
    // The time of the capture, not of the later frame that submitted it.
    EXPECT_DOUBLE_EQ(capture.detectionTime, 0.0);
    ASSERT_TRUE(WorkerTestAccess::flags(worker).requestPending);
    const WorkerTestAccess::Request request = WorkerTestAccess::pendingRequest(worker);
    EXPECT_EQ(request.width, 64);
    EXPECT_EQ(request.height, 48);
    // 12 + 0.25 * 0.15 * 64 = 14.4, counted from the width of the captured picture.
    EXPECT_FLOAT_EQ(request.minFacePixels, 12.0f + 0.25f * 0.15f * 64.0f);
    EXPECT_FLOAT_EQ(request.scoreThreshold, 5.5f);
    ASSERT_EQ(request.pixels.size(), 64u * 48u * 4u);
    EXPECT_EQ(request.pixels[2], 255);                    // first row is the bottom: blue
    EXPECT_EQ(request.pixels[(47 * 64) * 4 + 0], 255);  // last row is the top: red
}

TEST_F(FrameCaptureTest, NoNewCaptureWhileTheWorkerHoldsARequestOrBeforeTheInterval) {
    Worker worker;
    // The worker's thread never runs, so dropping the request stands in for its being finished.
    auto workerFinished = [&worker] { WorkerTestAccess::dropRequest(worker); };
    run(worker, settings, 0.0, 1);
    run(worker, settings, 0.01, 2);  // submitted; the worker now holds it
    run(worker, settings, 5.0, 3);
    EXPECT_FALSE(capture.readbackPending);
    workerFinished();
    run(worker, settings, 5.01, 4);
    EXPECT_TRUE(capture.readbackPending);
    EXPECT_EQ(capture.captureFrame, 4u);
    run(worker, settings, 5.02, 5);  // submits the capture of frame 4
    workerFinished();
    run(worker, settings, 5.03, 6);  // 20 ms after the last capture: below 1/30 s
    EXPECT_FALSE(capture.readbackPending);
    // 35 ms after the capture at 5.01, just over 1/30 s. Counted from the submission at 5.02 it
    // would be 25 ms and still too early.
    run(worker, settings, 5.045, 7);
    EXPECT_TRUE(capture.readbackPending);
    EXPECT_EQ(capture.captureFrame, 7u);
}

TEST_F(FrameCaptureTest, AnUnsignalledFenceIsTakenOnTheNinthFrame) {
    Worker worker;
    capture.pollFence = neverSignalled;
    run(worker, settings, 0.0, 1);
    ASSERT_TRUE(capture.readbackPending);
    // The capture was made on frame 1, so frame 9 is only the eighth after it. Frame 10 is the
    // ninth and takes the readback although the fence still reports unfinished.
    for (uint64_t f = 2; f <= 9; ++f) {
        run(worker, settings, 0.1 * static_cast<double>(f), f);
        EXPECT_TRUE(capture.readbackPending) << f;
    }
    run(worker, settings, 1.0, 10);
    EXPECT_FALSE(capture.readbackPending);
    EXPECT_TRUE(WorkerTestAccess::flags(worker).requestPending);
}

TEST_F(FrameCaptureTest, PendingReadbackIsTakenAtItsOwnSizeAfterADetectSizeChange) {
    Worker worker;
    run(worker, settings, 0.0, 1, 1920, 1080);
    EXPECT_EQ(capture.readbackWidth, 720);
    CaptureSettings smaller = settings;
    smaller.detectWidth = 480;
    // This call submits the earlier capture, whose buffer was filled with 720 x 405 pixels;
    // reading it as 480 x 270 would garble the rows. The new size applies from the next capture.
    run(worker, smaller, 0.1, 2, 1920, 1080);
    const WorkerTestAccess::Request request = WorkerTestAccess::pendingRequest(worker);
    EXPECT_EQ(request.width, 720);
    EXPECT_EQ(request.height, 405);
    EXPECT_EQ(request.pixels.size(), 720u * 405u * 4u);
    WorkerTestAccess::dropRequest(worker);
    run(worker, smaller, 0.2, 3, 1920, 1080);
    EXPECT_EQ(capture.readbackWidth, 480);
    EXPECT_EQ(capture.readbackHeight, 270);
    EXPECT_EQ(capture.captureTarget.width, 480);
}

TEST_F(FrameCaptureTest, MissingFenceCountsAsFinished) {
    Worker worker;
    run(worker, settings, 0.0, 1);
    // The handle is cleared after deletion so that nothing polls or deletes a dead sync object.
    // glFenceSync returns 0 when it fails, and such a capture has no signal to wait for.
    glDeleteSync(capture.readbackFence);
    capture.readbackFence = nullptr;
    run(worker, settings, 0.1, 2);
    EXPECT_FALSE(capture.readbackPending);
    EXPECT_TRUE(WorkerTestAccess::flags(worker).requestPending);
}
