/*
 * Takes effect objects through creation, GL initialisation, resizing, frame calls and
 * deinitialisation, checking the result codes and the state left behind. The first case makes no
 * GL context of its own; the others use a fixture whose set-up makes the shared context current
 * before the effect is touched.
 */
#include <gtest/gtest.h>

#include "effect/sentinex.h"
#include "tests/support/gl_test.h"

class SentinexLifecycle : public GLTest {};

TEST(SentinexWithoutGL, DeletedWithoutEverInitialisingGL) {
    auto* effect = new Sentinex();
    EXPECT_EQ(effect->GetNumParams(), 44u);
    delete effect;  // joins the worker, frees everything; ASan/LSan builds check the rest
}

TEST_F(SentinexLifecycle, FailedInitialisationIsCleanedUpByTwoDeinitialisations) {
    auto* effect = new Sentinex();
    // The null viewport makes initialisation fail. Both DeInitGL calls must still answer success,
    // the second with nothing left to release.
    EXPECT_EQ(effect->InitGL(nullptr), FF_FAIL);
    EXPECT_EQ(effect->DeInitGL(), FF_SUCCESS);
    EXPECT_EQ(effect->DeInitGL(), FF_SUCCESS);
    delete effect;
}

TEST_F(SentinexLifecycle, InitialiseStoresTheViewportAndResizeOnlyReplacesIt) {
    Sentinex effect;
    FFGLViewportStruct viewport{1, 2, 300, 200};
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    EXPECT_EQ(effect.viewport().width, 300u);
    // A snapshot of all 44 parameters shows whether the resize disturbs one of them.
    std::vector<float> before;
    for (uint32_t id = 0; id < 44; ++id)
        before.push_back(effect.GetFloatParameter(id));
    // A width of zero is accepted and stored as it comes, and x going from 1 to 0 shows that the
    // origin is replaced too.
    FFGLViewportStruct resized{0, 0, 0, 7};
    EXPECT_EQ(effect.Resize(&resized), FF_SUCCESS);
    EXPECT_EQ(effect.viewport().x, 0u);
    EXPECT_EQ(effect.viewport().width, 0u);
    EXPECT_EQ(effect.viewport().height, 7u);
    for (uint32_t id = 0; id < 44; ++id)
        EXPECT_EQ(effect.GetFloatParameter(id), before[id]);
    EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS);
    EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS);
}

TEST_F(SentinexLifecycle, FramesWithoutUsableInputFailAndDoNotCount) {
    Sentinex effect;
    FFGLViewportStruct viewport{0, 0, 16, 16};
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    FFGLTextureStruct noHandle{16, 16, 16, 16, 0};
    FFGLTextureStruct* withNoHandle[] = {&noHandle};
    FFGLTextureStruct* nullEntry[] = {nullptr};
    // In order: no inputs, no input array, a null entry in the array, and a texture whose handle
    // is 0.
    ProcessOpenGLStruct cases[] = {
        {0, withNoHandle, 0},
        {1, nullptr, 0},
        {1, nullEntry, 0},
        {1, withNoHandle, 0},
    };
    EXPECT_EQ(effect.ProcessOpenGL(nullptr), FF_FAIL);
    for (ProcessOpenGLStruct& frame : cases)
        EXPECT_EQ(effect.ProcessOpenGL(&frame), FF_FAIL);
    EXPECT_EQ(effect.processedFrames(), 0u);
    effect.DeInitGL();
}
