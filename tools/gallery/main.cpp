// gallery <output.png> [picture.png]: a contact sheet of one synthetic target in each of the 21
// frame shapes and each of the 4 outline styles, drawn by the effect's own composite pass at its
// default look (labels on, default colours and sizes, at the 1080-line scale) over a neutral
// generated scene or the given picture.
#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "ffgl/ffgl_gl_loader.h"
#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "render/build_program.h"
#include "render/composite_pass.h"
#include "render/render_target.h"
#include "render/shader_sources.h"
#include "tools/common/headless_gl.h"
#include "tools/gallery/canvas.h"

namespace {

// Seven columns put the 21 shapes into three full rows, the number of rows drawSheet() reserves
// for a panel.
constexpr int shapeCount = optionCount<FrameShape>(), styleCount = optionCount<BoxStyle>(), columns = 7;

// One tile is one small composition; the target sits low and left so its label fits beside it.
constexpr int tileW = 320, tileH = 210;
// A 150-pixel square that leaves 320 - 178 = 142 pixels free on its right.
constexpr float boxX0 = 28, boxY0 = 22, boxX1 = 178, boxY1 = 172;  // bottom-up pixels

// Sheet spacing in pixels; drawSheet() derives the picture size and all positions from these.
constexpr int margin = 32, gap = 14, captionH = 26, headerH = 58, titleH = 84;
const Rgb sheetColor{18, 20, 24}, titleColor{236, 238, 242}, headerColor{255, 217, 0}, captionColor{170, 176, 186},
    noteColor{120, 126, 136};

// Smooth step: 0 up to e0, 1 from e1 on, with a flat slope at both ends. Halfway, t = 0.5 gives
// 0.25 * 2 = 0.5.
float smooth(float e0, float e1, float x) {
    const float t = std::fmin(std::fmax((x - e0) / (e1 - e0), 0.0f), 1.0f);
    return t * t * (3 - 2 * t);
}

// A dim, neutral scene: a graded wall and a head-and-shoulders silhouette under the target.
std::vector<uint8_t> generatedScene(int w, int h) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    // The middle of the target box, raised by 4 pixels: (103, 101).
    const float cx = (boxX0 + boxX1) / 2, cy = (boxY0 + boxY1) / 2 + 4;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // Sampled at pixel centres. Row 0 is the bottom, so y grows upwards as in GL.
            const float x = i + 0.5f, y = j + 0.5f;
            const float up = y / h;
            // Full brightness at 55 % of the width, falling off to both sides: at the left edge
            // 0.55 * 1.6 = 0.88, squared 0.77, which leaves about 0.73.
            const float vignette = 1.0f - 0.35f * std::pow(std::fabs(x / w - 0.55f) * 1.6f, 2.0f);
            float r = (34 + 30 * up) * vignette, g = (40 + 34 * up) * vignette, b = (48 + 40 * up) * vignette;
            // Soft window light at the top right.
            const float light = std::exp(-(std::pow((x - 0.85f * w) / 70.0f, 2.0f) + std::pow((y - h) / 60.0f, 2.0f)));
            r += 60 * light;
            g += 58 * light;
            b += 52 * light;
            // An ellipse scaled to unit radius: negative inside, 0 on the outline, positive
            // outside. The half axes are 50 and 64 pixels.
            const float head = std::hypot((x - cx) / 50.0f, (y - cy) / 64.0f) - 1.0f;
            // Centred 40 pixels below the picture with a half height of 78, so just its top, up to
            // y = 38, is visible.
            const float shoulders = std::hypot((x - cx) / 120.0f, (y + 40.0f) / 78.0f) - 1.0f;
            // The smaller of the two distances joins both shapes into one, and the narrow step
            // around 0 softens its edge.
            const float person = 1.0f - smooth(-0.03f, 0.03f, std::fmin(head, shoulders));
            const float shade = 0.75f + 0.25f * (y / h);
            r = r * (1 - person) + 92 * shade * person;
            g = g * (1 - person) + 84 * shade * person;
            b = b * (1 - person) + 80 * shade * person;
            uint8_t* p = &rgba[(static_cast<size_t>(j) * w + i) * 4];
            p[0] = static_cast<uint8_t>(std::fmin(r, 255.0f));
            p[1] = static_cast<uint8_t>(std::fmin(g, 255.0f));
            p[2] = static_cast<uint8_t>(std::fmin(b, 255.0f));
            p[3] = 255;
        }
    return rgba;
}

// A picture file as bottom-up RGBA rows; empty when it cannot be read.
std::vector<uint8_t> loadPicture(const char* path, int& w, int& h) {
    int channels = 0;
    // Asking for 4 channels gives RGBA whatever the file holds; files without alpha come out
    // opaque.
    unsigned char* data = stbi_load(path, &w, &h, &channels, 4);
    if (!data)
        return {};
    // The decoder delivers the top row first, so row h - 1 - j of the file goes to row j.
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int j = 0; j < h; ++j)
        std::copy(data + static_cast<size_t>(h - 1 - j) * w * 4, data + static_cast<size_t>(h - j) * w * 4,
                  rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(j) * w * 4));
    stbi_image_free(data);
    return rgba;
}

GLuint uploadTexture(int w, int h, const std::vector<uint8_t>& rgba) {
    return headless::uploadTexture(w, h, rgba.data());
}

// Holds the GL objects shared by all tiles: the program, the quad, one render target reused for
// each tile, and the source picture. They belong to the current context, so release() has to run
// before that context is destroyed.
struct Renderer {
    CompositeProgram composite;
    ffglex::FFGLScreenQuad quad;
    RenderTarget tile;
    GLuint picture = 0;
    int pictureW = 0, pictureH = 0;

    // One target with the effect's default look in the given style and shape; RGBA, bottom row first.
    std::vector<uint8_t> drawTile(int style, int shape, int id) {
        BoxLayout layout;
        // One box, so just the first four values of each array are filled: the corners in
        // bottom-up pixels, and the id first in the info.
        layout.count = 1;
        const float box[4] = {boxX0, boxY0, boxX1, boxY1};
        const float info[4] = {static_cast<float>(id), 0.0f, 1.0f, 0.0f};
        for (int k = 0; k < 4; ++k) {
            layout.boxes[k] = box[k];
            layout.info[k] = info[k];
        }
        const FrameColors colors{{1.0f, 0.85f, 0.0f, 1.0f}, {0.2f, 0.95f, 0.85f, 1.0f}, {1, 1, 1, 1}};
        CompositeLook look;
        look.style = static_cast<BoxStyle>(style);
        look.shape = static_cast<FrameShape>(shape);
        FrameValues frame;
        frame.input = {picture, 1.0f, 1.0f, static_cast<uint32_t>(pictureW), static_cast<uint32_t>(pictureH)};
        frame.width = tileW;
        frame.height = tileH;
        // The scale and the censor radius are computed from the frame size, so width and height
        // must be set before them.
        frame.scale = resolutionScale(frame.height);
        frame.censorRadius = censorRadius(0.35f, frame.width, frame.height);

        glBindFramebuffer(GL_FRAMEBUFFER, tile.framebuffer);
        glViewport(0, 0, tileW, tileH);
        drawCompositePass(composite, quad, compositeUniforms(layout, colors, look, frame, 0.3f),
                          frame.input.handle, 0);
        std::vector<uint8_t> rgba(static_cast<size_t>(tileW) * tileH * 4);
        // Rows are read without padding, to match the tightly packed vector; afterwards the
        // alignment returns to GL's default of 4.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Waits for the draw to finish and copies the pixels out, so the same target can be used
        // for the next tile.
        glReadPixels(0, 0, tileW, tileH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return rgba;
    }

    // Also called after a setup that failed halfway. Clearing the picture handle keeps a second
    // call from deleting it again.
    void release() {
        releaseCompositeProgram(composite);
        ffglex::releaseScreenQuad(quad);
        tile.release();
        if (picture)
            glDeleteTextures(1, &picture);
        picture = 0;
    }
};

Canvas drawSheet(Renderer& renderer) {
    // Comes to 58 + 3 * (210 + 26) + 2 * 14 = 794 pixels. The 3 is the number of tile rows and has
    // to change with the shape or column count.
    const int panelH = headerH + 3 * (tileH + captionH) + 2 * gap;
    // Comes to 64 + 7 * 320 + 6 * 14 = 2388 pixels.
    const int width = 2 * margin + columns * tileW + (columns - 1) * gap;
    const int height = titleH + styleCount * (panelH + gap * 2) + margin;
    Canvas sheet(width, height, sheetColor);

    sheet.text(margin, margin - 6, "SENTINEX LENS", titleColor, 4);
    sheet.text(margin + Canvas::textWidth("SENTINEX LENS", 4) + 24, margin + 10,
               "21 frame shapes x 4 styles  -  default look: labels on, thickness 2, label size 1, face colour, "
               "Keep Ratio, 1080-line scale",
               noteColor, 2);

    for (int style = 0; style < styleCount; ++style) {
        // Panels follow each other every 794 + 28 = 822 pixels, so style 1 starts at 84 + 822 =
        // 906.
        const int panelY = titleH + style * (panelH + gap * 2);
        sheet.fillRect(margin, panelY + 8, 6, 28, headerColor);
        sheet.text(margin + 16, panelY + 8, std::string("Style: ") + OptionTable<BoxStyle>::names[style], titleColor,
                   3);
        for (int shape = 0; shape < shapeCount; ++shape) {
            // Shapes fill the grid row by row: shape 9 falls in column 2 of row 1, at x = 32 + 2 *
            // 334 = 700.
            const int x = margin + (shape % columns) * (tileW + gap);
            const int y = panelY + headerH + (shape / columns) * (tileH + captionH + gap);
            // Gives each tile its own id: with 21 shapes and 4 styles they run from 1 to 3 * 21 +
            // 20 + 1 = 84.
            const int id = 1 + style * shapeCount + shape;
            sheet.pasteBottomUp(x, y, tileW, tileH, renderer.drawTile(style, shape, id));
            // The caption sits in the 26-pixel strip reserved below the tile.
            sheet.text(x + 2, y + tileH + 7, std::to_string(shape) + "  " + OptionTable<FrameShape>::names[shape],
                       captionColor, 2);
        }
    }
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <output.png> [picture.png]\n", argv[0]);
        return 2;
    }
    headless::Context context;
    std::string error;
    // The order matters: the GL functions can be loaded only once a context is there.
    if (!headless::createContext(context, error) || !ffgl::loadGL()) {
        std::fprintf(stderr, "no OpenGL 4.1 context: %s\n", error.c_str());
        return 1;
    }

    Renderer renderer;
    std::vector<uint8_t> pixels;
    if (argc == 3) {
        pixels = loadPicture(argv[2], renderer.pictureW, renderer.pictureH);
        if (pixels.empty()) {
            std::fprintf(stderr, "cannot read picture %s\n", argv[2]);
            return 1;
        }
    } else {
        // The generated scene has the size of a tile, so its silhouette lines up with the target
        // box.
        renderer.pictureW = tileW;
        renderer.pictureH = tileH;
        pixels = generatedScene(tileW, tileH);
    }
    renderer.picture = uploadTexture(renderer.pictureW, renderer.pictureH, pixels);
    // Stops at the first step that fails; release() then cleans up whatever was set up before it.
    if (!buildCompositeProgram(renderer.composite, fs_composite) || !ffglex::initialiseScreenQuad(renderer.quad) ||
        !renderer.tile.ensure(tileW, tileH, GL_RGBA8)) {
        std::fprintf(stderr, "GL setup failed\n");
        renderer.release();
        return 1;
    }

    const Canvas sheet = drawSheet(renderer);
    // The finished sheet lives in ordinary memory, so the GL objects and then their context can go
    // before the PNG is written.
    renderer.release();
    headless::destroyContext(context);
    if (!sheet.writePng(argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %d x %d\n", argv[1], sheet.width, sheet.height);
    return 0;
}
