/*
 * Takes the plugin through one full life in call order: initialise, instantiate at 64 x 32,
 * process a single frame, deinstantiate, deinitialise. The frame reads a solid red texture and
 * draws into an RGBA8 target of the same size, which must be bound as the framebuffer before the
 * process call.
 */
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"
#include "render/render_target.h"
#include "tests/support/plugin_library.h"

class LifecycleTest : public GLTest {};

TEST_F(LifecycleTest, InstantiateProcessAndDeinstantiate) {
    PluginLibrary plugin;
    ASSERT_TRUE(plugin.loaded());
    ASSERT_EQ(plugin.callUInt(FF_INITIALISE_V2), FF_SUCCESS);
    FFInstanceID instance = plugin.instantiate(64, 32);
    ASSERT_NE(instance, nullptr);

    std::vector<unsigned char> red(64 * 32 * 4);
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255;
        red[i + 3] = 255;
    }
    GLuint input = testgl::makeTexture(64, 32, red);
    RenderTarget output;
    ASSERT_TRUE(output.ensure(64, 32, GL_RGBA8));
    FFGLTextureStruct texture{64, 32, 64, 32, input};
    FFGLTextureStruct* inputs[] = {&texture};
    ProcessOpenGLStruct frame{1, inputs, output.framebuffer};
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
    EXPECT_EQ(plugin.callPtr(FF_PROCESS_OPENGL, &frame, instance).UIntValue, FF_SUCCESS);
    // Samples the middle of the 64 x 32 output; full red with no green shows that the input came
    // through there.
    auto pixels = testgl::readPixels(output.framebuffer, 32, 16, 1, 1);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);

    EXPECT_EQ(plugin.callUInt(FF_DEINSTANTIATE_GL, 0, instance), FF_SUCCESS);
    EXPECT_EQ(plugin.callUInt(FF_DEINITIALISE), FF_SUCCESS);
    output.release();
    glDeleteTextures(1, &input);
}
