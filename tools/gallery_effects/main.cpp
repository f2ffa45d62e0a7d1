// Contact sheet of the censor kinds and the data line layouts, drawn by the effect's own passes on
// a synthetic picture with a fixed set of boxes. Usage: gallery_effects [output.png]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <stb/stb_easy_font.h>

#include "ffgl/ffgl_gl_loader.h"
#include "render/build_program.h"
#include "render/censor_blur.h"
#include "render/composite_pass.h"
#include "render/line_pass.h"
#include "render/render_target.h"
#include "render/shader_sources.h"
#include "tools/common/headless_gl.h"
#include "track/box_layout.h"
#include "track/line_geometry.h"

namespace {

// Each grid cell is a caption strip of 22 pixels with a 480 x 270 picture under it. Sheet::paste
// and the layout arithmetic in main both rely on these sizes.
constexpr int tileW = 480, tileH = 270, captionH = 22, columns = 5;

struct Rgb {
    float r, g, b;
};

// A picture with sharp detail everywhere: sky, a sun and small lights (for the bokeh), a checked
// floor, stripes and five figures standing where the boxes are.
std::vector<unsigned char> makePicture(int w, int h) {
    // Row 0 is the bottom row, the order in which OpenGL takes texture rows. Later shapes
    // overwrite earlier ones, so the order of the tests below is the drawing order.
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    auto inEllipse = [](float x, float y, float cx, float cy, float rx, float ry) {
        const float dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0f;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);  // 0 at the bottom
            Rgb c;
            if (v < 0.38f) {
                // The integer divisions make 24-pixel squares; an even sum of column and row is
                // dark. At 270 rows the floor fills rows 0 to 102.
                const bool dark = ((x / 24) + (y / 24)) % 2 == 0;
                c = dark ? Rgb{0.15f, 0.16f, 0.2f} : Rgb{0.75f, 0.72f, 0.62f};
            } else {
                c = {0.25f + 0.3f * v, 0.45f + 0.35f * v, 0.85f};
                // One 6-pixel bar in every 30 pixels: x = 0 to 5 is a bar, 6 to 29 is sky.
                if ((x / 6) % 5 == 0 && v < 0.62f)
                    c = {0.9f, 0.3f, 0.25f};  // railings
            }
            // Both radii are taken from h, which keeps the sun round in pixels whatever the aspect
            // ratio.
            if (inEllipse(u * w, v * h, 0.82f * w, 0.82f * h, 0.05f * h, 0.05f * h))
                c = {1.0f, 0.95f, 0.7f};
            for (int k = 0; k < 9; ++k)
                if (inEllipse(u * w, v * h, (0.06f + 0.11f * k) * w, 0.93f * h, 2.5f, 2.5f))
                    c = {1.0f, 1.0f, 1.0f};
            // Figures: head and body, with a striped shirt.
            const float figures[5] = {0.14f, 0.33f, 0.5f, 0.67f, 0.86f};
            for (float fx : figures) {
                // Heads are centred 0.6 of the height above the bottom, which is 0.4 from the top,
                // the centre of the face boxes in makeTargets.
                const float px = u * w, py = v * h, hx = fx * w, hy = 0.6f * h;
                if (inEllipse(px, py, hx, hy, 0.045f * h, 0.06f * h)) {
                    c = {0.93f, 0.76f, 0.62f};
                    if (py > hy + 0.03f * h)
                        c = {0.25f, 0.15f, 0.1f};  // hair
                    // At 270 rows the eyes sit 4.86 pixels either side of the centre, so two dots
                    // of radius 2.5 stay apart.
                    if (inEllipse(px, py, hx - 0.018f * h, hy + 0.01f * h, 2.5f, 2.5f) ||
                        inEllipse(px, py, hx + 0.018f * h, hy + 0.01f * h, 2.5f, 2.5f))
                        c = {0.05f, 0.05f, 0.1f};  // eyes
                    if (std::abs(py - (hy - 0.03f * h)) < 1.5f && std::abs(px - hx) < 0.02f * h)
                        c = {0.7f, 0.1f, 0.1f};  // mouth
                }
                // The shirt ends at 0.53, just under the chin at 0.54, so it never paints over the
                // face drawn before it.
                if (std::abs(u * w - fx * w) < 0.07f * h && v < 0.53f && v > 0.12f)
                    c = (y / 5) % 2 ? Rgb{0.1f, 0.35f, 0.8f} : Rgb{0.95f, 0.95f, 0.95f};
            }
            unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            // Every colour above stays within 0 to 1, so the scaled value fits a byte; the cast
            // truncates, for example 0.95 gives 242.
            p[0] = static_cast<unsigned char>(c.r * 255.0f);
            p[1] = static_cast<unsigned char>(c.g * 255.0f);
            p[2] = static_cast<unsigned char>(c.b * 255.0f);
            p[3] = 255;
        }
    return rgba;
}

// Five faces and the middle person's body, as the tracker would show them (largest first).
std::vector<Target> makeTargets() {
    std::vector<Target> targets;
    auto add = [&](int id, int kind, Box box) {
        Target t;
        t.id = id;
        t.kind = kind;
        // The raw and the smoothed box are equal, as for a target that is standing still.
        t.box = t.smoothBox = box;
        t.opacity = 1.0f;
        targets.push_back(t);
    };
    // The boxes count y from the top, unlike the picture: this one spans 0.36 to 0.90 downwards,
    // which is 0.10 to 0.64 in the picture's v.
    add(17, 1, {0.44f, 0.36f, 0.12f, 0.54f});
    // These centres repeat those in makePicture and must change with them. A face box is 0.09 x
    // 480 by 0.16 x 270, so 43.2 pixels square, and the ids 3, 7, 11, 15 and 19 stay clear of the
    // body's 17.
    const float figures[5] = {0.14f, 0.33f, 0.5f, 0.67f, 0.86f};
    for (int i = 0; i < 5; ++i)
        add(3 + 4 * i, 0, {figures[i] - 0.045f, 0.32f, 0.09f, 0.16f});
    return targets;
}

// What one cell shows. The tile list in main fills the fields by position, so their order matters.
struct Tile {
    std::string caption;
    CensorMode censor = CensorMode::Off;
    CensorType censorType = CensorType::Pixelate;
    LineLayout lines = LineLayout::Off;
    float amount = 0.5f;
};

// The finished picture in memory: three bytes per pixel, no row padding, top row first. It starts
// as dark grey, which remains visible in the gaps and behind the captions.
struct Sheet {
    int width, height;
    std::vector<unsigned char> rgb;

    Sheet(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 24) {}

    // Pastes a bottom-up RGBA tile with its top-left corner at (x0, y0), rows running down.
    void paste(const std::vector<unsigned char>& rgba, int x0, int y0) {
        for (int y = 0; y < tileH; ++y)
            for (int x = 0; x < tileW; ++x) {
                // Flips the tile: y = 0 reads source row 269. Nothing is clipped here, so the
                // caller must keep the whole tile inside the sheet.
                const unsigned char* s = &rgba[(static_cast<size_t>(tileH - 1 - y) * tileW + x) * 4];
                unsigned char* d = &rgb[(static_cast<size_t>(y0 + y) * width + x0 + x) * 3];
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
    }

    // Rasterises the caption on the CPU from the rectangles that stb_easy_font produces, at twice
    // their size and in light grey.
    void text(const std::string& caption, int x0, int y0) {
        // Static to keep 60000 bytes off the stack, which also means that calls must not overlap.
        // A quad takes 64 bytes, so there is room for 937.
        static char buffer[60000];
        const int quads = stb_easy_font_print(0, 0, const_cast<char*>(caption.c_str()), nullptr, buffer,
                                              sizeof(buffer));
        const float* v = reinterpret_cast<const float*>(buffer);
        const int scale = 2;
        for (int q = 0; q < quads; ++q) {
            const float* quad = v + q * 16;  // four vertices of x, y, z, colour
            // Vertices 0 and 2 are opposite corners, and each vertex takes four floats, hence the
            // indices 0, 1 and 8, 9.
            const int qx0 = static_cast<int>(quad[0]), qy0 = static_cast<int>(quad[1]);
            const int qx1 = static_cast<int>(quad[8]), qy1 = static_cast<int>(quad[9]);
            // Scaling the corners before the loop leaves no holes: a quad from 3 to 4 fills pixels
            // 6 and 7.
            for (int y = qy0 * scale; y < qy1 * scale; ++y)
                for (int x = qx0 * scale; x < qx1 * scale; ++x) {
                    const int px = x0 + x, py = y0 + y;
                    if (px >= 0 && px < width && py >= 0 && py < height)
                        std::fill_n(&rgb[(static_cast<size_t>(py) * width + px) * 3], 3, 235);
                }
        }
    }
};

}  // namespace

// Builds the programs and the shared inputs once, then renders the tiles one after another into
// the same small target, reads each back and pastes it into the sheet. The PNG is written at the
// end from memory.
int main(int argc, char** argv) {
    const std::string outPath = argc > 1 ? argv[1] : "docs/gallery-effects.png";
    headless::Context context;
    std::string error;
    // The short circuit matters: GL functions can be loaded only once a context exists.
    if (!headless::createContext(context, error) || !ffgl::loadGL()) {
        std::fprintf(stderr, "gallery_effects: no OpenGL 4.1 context: %s\n", error.c_str());
        return 1;
    }

    ffglex::FFGLShader downsample, dualFilter, blur, lines;
    CompositeProgram composite;
    ffglex::FFGLScreenQuad quad;
    LineBuffers lineBuffers;
    if (!buildProgram(downsample, fs_downsample) || !buildProgram(dualFilter, fs_updown) ||
        !buildProgram(blur, fs_blur) || !buildCompositeProgram(composite, fs_composite) ||
        !buildProgram(lines, fs_lines, vs_lines) || !ffglex::initialiseScreenQuad(quad)) {
        std::fprintf(stderr, "gallery_effects: a program did not build\n");
        return 1;
    }
    initialiseLineBuffers(lineBuffers);
    BlurBank bank;
    BlurPrograms programs{downsample, dualFilter, blur, quad};
    RenderTarget output;
    // One target of exactly a tile's size serves all tiles; 8-bit RGBA matches the bytes read back
    // later.
    if (!output.ensure(tileW, tileH, GL_RGBA8))
        return 1;

    // The lambda lets the CPU copy of the picture go as soon as the texture handle is returned.
    const GLuint input = [&] {
        const std::vector<unsigned char> picture = makePicture(tileW, tileH);
        return headless::uploadTexture(tileW, tileH, picture.data());
    }();

    const std::vector<Target> targets = makeTargets();
    // These pointers refer into targets, which must therefore not grow or move while they are in
    // use.
    std::vector<const Target*> everyone;
    for (const Target& t : targets)
        everyone.push_back(&t);

    std::vector<Tile> tiles;
    // Counts through the enum's values, which also index the names, so a further censor kind gets
    // its own tile without a change here.
    for (int kind = 0; kind < optionCount<CensorType>(); ++kind)
        tiles.push_back({std::string("Inside: ") + OptionTable<CensorType>::names[kind], CensorMode::InsideBoxes,
                         static_cast<CensorType>(kind), LineLayout::Off, 0.7f});
    // Starts at Chain, so values below it get no tile. The "(Any)" in the caption must agree with
    // the LinkFilter passed to buildLinks below.
    for (int layout = static_cast<int>(LineLayout::Chain); layout < optionCount<LineLayout>(); ++layout)
        tiles.push_back({std::string("Lines: ") + OptionTable<LineLayout>::names[layout] + " (Any)", CensorMode::Off,
                         CensorType::Pixelate, static_cast<LineLayout>(layout), 0.5f});
    tiles.push_back({"Outside: Gaussian, lines Web", CensorMode::OutsideBoxes, CensorType::Gaussian, LineLayout::Web,
                     0.5f});

    // Rounds up so that a part-filled last row still counts: 11 tiles give (11 + 4) / 5 = 3 rows,
    // 10 give 2.
    const int rows = static_cast<int>((tiles.size() + columns - 1) / columns);
    // Eight-pixel gaps surround every cell, one more than there are columns or rows. Five columns
    // make 5 x 480 + 6 x 8 = 2448 pixels.
    Sheet sheet(columns * tileW + (columns + 1) * 8, rows * (tileH + captionH) + (rows + 1) * 8);
    const FrameColors colors{{1.0f, 0.85f, 0.0f, 1.0f}, {0.2f, 0.95f, 0.85f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    // A fixed moment, so that anything depending on time is drawn alike in each tile and each run.
    const float time = 1.25f;

    for (size_t i = 0; i < tiles.size(); ++i) {
        const Tile& tile = tiles[i];
        FrameValues frame;
        frame.input = {input, 1.0f, 1.0f, tileW, tileH};
        frame.width = tileW;
        frame.height = tileH;
        // Width and height must be set before this, since the scale and the censor radius are
        // worked out from them.
        frame.scale = resolutionScale(frame.height);
        frame.censorRadius = censorRadius(tile.amount, frame.width, frame.height);

        BoxLayout layout;
        // The composite pass and the lines use this same layout, which keeps the lines in step
        // with the drawn boxes.
        layoutBoxes(everyone, frame.width, frame.height, true, layout);
        CompositeLook look;
        look.censor = tile.censor;
        look.censorType = tile.censorType;
        look.labels = false;  // at this size the labels would hide the censored faces
        CompositeUniforms uniforms = compositeUniforms(layout, colors, look, frame, time);
        // Hides the shader of the same name inside the loop. It keeps its default value when the
        // tile needs no blur chain, and is still passed on below.
        CensorBlurResult blur;
        if (look.censor != CensorMode::Off && needsBlurChain(look.censorType))
            blur = renderCensorBlur(bank, programs, {frame.input, frame.width, frame.height, look.censorType, frame.censorRadius});
        useCensorBlur(uniforms, blur);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Bound only after the blur chain, so the framebuffer and viewport used there cannot
        // affect where the composite lands.
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, tileW, tileH);
        drawCompositePass(composite, quad, uniforms, frame.input.handle, blur.texture);
        // Lines go on top of the composite in the same framebuffer, so they have to be drawn
        // second.
        if (tile.lines != LineLayout::Off) {
            const std::vector<Link> links = buildLinks(layout, tile.lines, LinkFilter::Any);
            const std::vector<float> vertices = buildLineVertices(links, layout, 3, 1.5f, time, frame.scale);
            LineLook lineLook;
            lineLook.color = colors.line;
            drawLines(lines, lineBuffers, vertices, lineLook, frame, time);
        }

        std::vector<unsigned char> pixels(static_cast<size_t>(tileW) * tileH * 4);
        // Bound again so that the read comes from this target whatever the passes left bound.
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        // Asks for rows without padding, as the pixel vector is sized. The rows arrive bottom
        // first, and paste turns them over.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, tileW, tileH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        // Cells fill row by row: tile 7 is column 2, row 1, so x0 = 8 + 2 x 488 = 984 and y0 = 8 +
        // 300 = 308, with its picture starting at 330.
        const int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        const int x0 = 8 + column * (tileW + 8), y0 = 8 + row * (tileH + captionH + 8);
        sheet.text(tile.caption, x0 + 2, y0 + 3);
        sheet.paste(pixels, x0, y0 + captionH);
    }

    // GL objects are released while their context still exists; the context goes last.
    releaseBlurBank(bank);
    output.release();
    glDeleteTextures(1, &input);
    for (ffglex::FFGLShader* p : {&downsample, &dualFilter, &blur, &lines})
        p->FreeGLResources();
    releaseCompositeProgram(composite);
    ffglex::releaseScreenQuad(quad);
    releaseLineBuffers(lineBuffers);
    headless::destroyContext(context);

    // Needs only the sheet's memory, so it can follow the end of the context. The last argument is
    // the row length in bytes.
    if (!stbi_write_png(outPath.c_str(), sheet.width, sheet.height, 3, sheet.rgb.data(), sheet.width * 3)) {
        std::fprintf(stderr, "gallery_effects: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("%s: %d x %d\n", outPath.c_str(), sheet.width, sheet.height);
    return 0;
}
