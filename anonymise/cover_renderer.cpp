/*
 * Draws cover boxes over frames in an OpenGL context of its own and reads the pixels back to
 * memory. Once open has succeeded, render uploads a frame into one reused texture, turns the boxes
 * into sorted targets with coverTargets, draws them in one or more rounds and copies the result
 * out. The texture and both render targets keep the size given to open, so every frame must have
 * that size. The context must be current on the thread that calls render.
 */
#include "anonymise/cover_renderer.h"

#include <algorithm>

#include "ffgl/ffgl_gl_loader.h"

std::vector<Target> coverTargets(const std::vector<CoverBox>& boxes, int width, int height) {
    std::vector<Target> targets;
    targets.reserve(boxes.size());
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    for (const CoverBox& b : boxes) {
        Target t;
        // Ids run from 1 to 999 and then repeat: track 0 gives 1, track 998 gives 999 and track
        // 999 gives 1 again.
        t.id = b.track % 999 + 1;
        t.kind = 0;
        // Pixels become fractions of the frame: in a frame 1920 wide, x = 480 becomes 0.25. Both
        // boxes are set alike, as the track is already smoothed.
        t.box = t.smoothBox = {b.x / w, b.y / h, b.w / w, b.h / h};
        t.opacity = 1.0f;
        targets.push_back(t);
    }
    // The order decides which boxes render puts in its first round. The sort is stable, so boxes
    // of equal area keep the order of the list and the same input gives the same order.
    std::stable_sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
        return a.smoothBox.w * a.smoothBox.h > b.smoothBox.w * b.smoothBox.h;
    });
    return targets;
}

CoverRenderer::~CoverRenderer() {
    if (!contextMade)
        return;
    // GL objects can be deleted only while their context is current, so the context goes last.
    headless::makeCurrent(context);
    releaseFrameDrawing(drawing);
    ffglex::releaseScreenQuad(quad);
    for (RenderTarget& t : targets)
        t.release();
    if (inputTexture)
        glDeleteTextures(1, &inputTexture);
    headless::releaseCurrent();
    headless::destroyContext(context);
}

bool CoverRenderer::open(int w, int h, std::string& error) {
    width = w;
    height = h;
    if (!headless::createContext(context, error)) {
        error = "cannot make an OpenGL 4.1 context: " + error;
        return false;
    }
    // Set before the steps that can still fail, so that the destructor also destroys the context
    // of a half-finished open.
    contextMade = true;
    if (!ffgl::loadGL()) {
        error = "cannot load the OpenGL 4.1 entry points";
        return false;
    }
    if (!initialiseFrameDrawing(drawing, effectProgramTexts) || !ffglex::initialiseScreenQuad(quad)) {
        error = "cannot build the effect's shaders";
        return false;
    }
    // No pixels yet: this makes the storage that glTexSubImage2D in render fills anew for each
    // frame.
    inputTexture = headless::uploadTexture(w, h, nullptr);
    for (RenderTarget& t : targets)
        if (!t.ensure(w, h, GL_RGBA8)) {
            error = "cannot make a " + std::to_string(w) + "x" + std::to_string(h) + " render target";
            return false;
        }
    return true;
}

void CoverRenderer::makeCurrent() const { headless::makeCurrent(context); }

bool CoverRenderer::render(const uint8_t* rgba, const std::vector<CoverBox>& boxes, const FrameLook& look, float time,
                           std::vector<uint8_t>& out, FrameArea area) {
    glBindTexture(GL_TEXTURE_2D, inputTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Back to OpenGL's default, as pixel store settings stay in the context for later uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);

    const std::vector<Target> shownTargets = coverTargets(boxes, width, height);
    // More boxes than the composite draws at once are censored in rounds, each drawing over the one
    // before; that is the same picture only while the censor is inside the boxes over the full frame.
    const bool rounds = look.composite.censor == CensorMode::InsideBoxes && look.composite.background == Background::Full;
    const size_t perRound = maxShownBoxes;
    // Rounds up: with room for 8 boxes a round, 17 boxes take (17 + 7) / 8 = 3 rounds. No boxes
    // still take one, so that the frame is drawn and there is a target to read back.
    const size_t roundCount =
        rounds ? std::max<size_t>(1, (shownTargets.size() + perRound - 1) / perRound) : 1;
    const FFGLViewportStruct viewport{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    InputTexture source;
    source.handle = inputTexture;
    source.width = static_cast<uint32_t>(width);
    source.height = static_cast<uint32_t>(height);
    // A later round reads the whole of the round before.
    if (roundCount > 1)
        area = FrameArea::Whole;
    const RenderTarget* drawn = nullptr;
    for (size_t r = 0; r < roundCount; ++r) {
        std::vector<const Target*> shown;
        for (size_t i = r * perRound; i < std::min(shownTargets.size(), (r + 1) * perRound); ++i)
            shown.push_back(&shownTargets[i]);
        // The targets take turns because a round samples the texture the round before drew, and
        // OpenGL leaves reading a texture while drawing into it undefined.
        const RenderTarget& target = targets[r % 2];
        const FrameValues frame = frameValuesFor(source, viewport, look.censorAmount);
        // The area returned replaces the one asked for, and the readback below goes by it.
        area = drawFrame(drawing, quad, shown, look, frame, time,
                         {ffglex::FramebufferName(target.framebuffer), viewport}, area);
        source.handle = target.texture;
        drawn = &target;
    }
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    glBindFramebuffer(GL_FRAMEBUFFER, drawn->framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The input is on the GPU by now, so out may overwrite it. When out is the input buffer, the
    // pixels outside the tiles are already in place and need no copy.
    if (area == FrameArea::Whole) {
        out.resize(bytes);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    } else {
        // Outside the box tiles the drawing is the input; each box rectangle goes to its place.
        if (out.data() != rgba)
            out.assign(rgba, rgba + bytes);
        // With the row length set to the frame's width, the two skips place a rectangle within the
        // full frame: at x = 64, y = 32 in a frame 1920 wide, its first pixel lands at byte (32 *
        // 1920 + 64) * 4 = 246016.
        glPixelStorei(GL_PACK_ROW_LENGTH, width);
        const CompositeTiling& tiling = drawing.compositeTiling;
        for (const TileDraw& draw : tiling.draws) {
            if (draw.boxes == 0)
                continue;
            for (int k = draw.firstRect; k < draw.firstRect + draw.rectCount; ++k) {
                const TileRect& r = tiling.rects[static_cast<size_t>(k)];
                glPixelStorei(GL_PACK_SKIP_PIXELS, r.x);
                glPixelStorei(GL_PACK_SKIP_ROWS, r.y);
                glReadPixels(r.x, r.y, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
            }
        }
        // Left set, these would shift the rows of the next whole-frame readback.
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The error flag stays set until it is read, so an error from any GL call since the last check
    // makes this false.
    return glGetError() == GL_NO_ERROR;
}
