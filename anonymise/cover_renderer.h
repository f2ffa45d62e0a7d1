// The second pass's drawing: each frame uploaded to the headless OpenGL context and drawn with the
// effect's own passes, the clip's cover boxes as its targets, then read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "anonymise/clip_tracks.h"
#include "platform/gl.h"
#include "render/frame_drawing.h"
#include "render/render_target.h"
#include "tools/common/headless_gl.h"

class CoverRenderer {
public:
    CoverRenderer() = default;
    ~CoverRenderer();
    CoverRenderer(const CoverRenderer&) = delete;
    CoverRenderer& operator=(const CoverRenderer&) = delete;

    // Makes the context, the effect's programs and the frame's targets; false with a reason. The
    // context is left current on the calling thread.
    bool open(int width, int height, std::string& error);
    // Makes the context current on the calling thread; a context is current on one thread at a time.
    void makeCurrent() const;

    // Draws one frame: `rgba` is width x height premultiplied RGBA rows bottom-up, `boxes` in the
    // frame's pixels (top-left origin, y down). Writes the effect's output the same way into `out`,
    // which may be the buffer `rgba` lies in. With `FrameArea::BoxTiles`, when the look leaves the
    // rest of the frame as its input and the boxes fit one draw, only the tiles the boxes reach are
    // drawn and read back, over the input; the pixels are those of the whole drawing.
    bool render(const uint8_t* rgba, const std::vector<CoverBox>& boxes, const FrameLook& look, float time,
                std::vector<uint8_t>& out, FrameArea area = FrameArea::BoxTiles);

private:
    headless::Context context;
    bool contextMade = false;
    int width = 0, height = 0;
    FrameDrawing drawing;
    ffglex::FFGLScreenQuad quad;
    GLuint inputTexture = 0;
    RenderTarget targets[2];  // the output, and the one before it when boxes come in several rounds
};

// The boxes as the effect's targets, largest first: faces with their track as id, fully present.
std::vector<Target> coverTargets(const std::vector<CoverBox>& boxes, int width, int height);
