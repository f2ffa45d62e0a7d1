/*
 * Gives the GL tests one headless context per process, with helpers that read pixels, make
 * textures and check the GL state a pass leaves. The context lives in statics of ensureContext,
 * which creates it on the first call; later calls make it current again or repeat the stored
 * failure. The other GL helpers act on whatever context is current, so ensureContext has to
 * succeed first.
 */
#include "tests/support/gl_test.h"

#include <dlfcn.h>

#include "ffgl/ffgl_gl_loader.h"
#include "tools/common/headless_gl.h"

namespace testgl {
namespace {

// Keeps Mesa's driver loaded for the whole process so LeakSanitizer does not blame its unloaded
// allocations on us; a real leak of ours is still reported.
struct PinDriver {
    PinDriver() {
        // The first path that loads ends the search, and if neither loads the tests go on without
        // the pin. RTLD_NODELETE keeps the library mapped even after others close it.
        for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "swrast_dri.so"})
            if (dlopen(path, RTLD_NOW | RTLD_NODELETE))
                break;
    }
} pinDriver;

}  // namespace

bool ensureContext(std::string* error) {
    static headless::Context context;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        // Set before the attempt, so that a failed set-up is not tried again for each test.
        tried = true;
        std::string why;
        if (!headless::createContext(context, why))
            failure = why;
        else if (!ffgl::loadGL())
            failure = "OpenGL 4.1 entry points could not be loaded";
    }
    if (failure.empty())
        headless::makeCurrent(context);
    if (error)
        *error = failure;
    return failure.empty();
}

// Leaves framebuffer 0 bound and the pack alignment at 4, GL's initial value, whatever they were
// before.
std::vector<unsigned char> readPixels(GLuint framebuffer, int x, int y, int w, int h) {
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
}

GLuint makeTexture(int w, int h, const std::vector<unsigned char>& rgba) {
    return headless::uploadTexture(w, h, rgba.empty() ? nullptr : rgba.data());
}

const char* pluginPath() { return SENTINEX_PLUGIN_PATH; }

void expectPassStateHandedBack() {
    GLint value = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
    // Unit 0 comes last so that the loop leaves it active; the check of the active unit has to
    // come before the loop, which changes it.
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
        glActiveTexture(unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
        EXPECT_EQ(value, 0) << "texture unit " << unit - GL_TEXTURE0;
    }
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace testgl
