// scratch probe, not committed
#include <GL/glew.h>
#include <time.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include <algorithm>
#include "ffgl/ffglex/ffgl_screen_quad.h"
#include "ffgl/ffglex/ffgl_shader.h"
#include "render/build_program.h"
#include "render/composite_pass.h"
#include "render/render_target.h"
#include "render/shader_sources.h"
#include "tests/support/gl_test.h"

static double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
// CPU seconds of the calling thread alone. Time it spends waiting, or work done on other threads,
// shows only in the wall clock of now().
static double tcpu() { timespec ts{}; clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts); return ts.tv_sec + ts.tv_nsec * 1e-9; }
static std::string replaceAll(std::string s, const std::string& a, const std::string& b) {
  size_t p = 0; while ((p = s.find(a, p)) != std::string::npos) { s.replace(p, a.size(), b); p += b.size(); } return s; }
static std::string variant(std::vector<std::pair<std::string,int>> consts) {
  std::string s = fs_composite;
  for (auto& [n, v] : consts) s = replaceAll(s, "uniform int " + n + ";", "const int " + n + " = " + std::to_string(v) + ";");
  return s;
}
int W = 1920, H = 1080;
ffglex::FFGLScreenQuad quad; RenderTarget out; GLuint input;
FrameValues frame;
BoxLayout layout;
FrameColors colors{{1, 0.85f, 0, 1}, {0.2f, 0.95f, 0.85f, 1}, {1, 1, 1, 1}};
CompositeLook look;
int main() {
  // The context has to exist before the target, texture, quad and shader below, which are all GL
  // objects.
  testgl::ensureContext();
  out.ensure(W, H, GL_RGBA8);
  std::vector<unsigned char> rgba(W * H * 4); for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = i * 7 / 4;
  input = testgl::makeTexture(W, H, rgba);
  ffglex::initialiseScreenQuad(quad);
  frame.input = {input, 1, 1, (uint32_t)W, (uint32_t)H}; frame.W = W; frame.H = H; frame.s = 1; frame.R = censorRadius(0.35f, W, H);
  layout.count = 48;
  for (int i = 0; i < 48; ++i) { float* b = layout.boxes + 4*i; b[0]=800; b[1]=400; b[2]=944; b[3]=508; float* f = layout.info+4*i; f[0]=i+1; f[1]=i%2; f[2]=1; f[3]=0; }
  
  // The sampler is never set, so it keeps its initial value 0, which is the unit the input texture
  // is bound to below.
  ffglex::FFGLShader gen; buildProgram(gen, "in vec2 uv; out vec4 fragColor; uniform sampler2D uTex; void main(){ fragColor = texture(uTex, uv) * 0.5 + vec4(uv, 0.0, 0.0); }");
  // per-draw CPU overhead: 300 tiny scissored draws with uniform uploads
  glBindFramebuffer(GL_FRAMEBUFFER, out.framebuffer); glViewport(0,0,W,H); glEnable(GL_SCISSOR_TEST);
  // Program and texture are bound once, outside the timed loop, so that the loop measures only the
  // scissor change and the draw.
  glUseProgram(gen.GetGLID()); glActiveTexture(GL_TEXTURE0); glBindTexture(GL_TEXTURE_2D, input);
   glUniform1i(gen.FindUniform("uNB"), 0);
  // Twelve passes with the same settings, a printed line each, so that one-off costs in the first
  // can be told from the settled figures.
  for (int mode : {1, 1, 1, 1, 1, 1}) for (int k = 0; k < 2; ++k) {
  double c0 = tcpu(), w0 = now();
  // Mode 1 steps a 64x64 scissor box over a grid of 30 by 10: draw 31 lands at (64, 64) and draw
  // 299 at (1856, 576), still inside 1920x1080.
  for (int i = 0; i < 300; ++i) { if (mode & 1) glScissor((i%30)*64, (i/30)*64, 64, 64); else if (mode & 4) glScissor((i%2)*64, 0, 64, 64); else if (mode & 8) glScissor(0,0,64+(i%2),64); else glScissor(0,0,64,64);
    if (mode & 2) { }
    ffglex::drawScreenQuad(quad); }
  // The CPU and submit times are taken before glFinish, so they cover issuing the draws. The wait
  // in glFinish is what was still left to draw.
  double c1 = tcpu(), w1 = now(); glFinish(); double w2 = now();
  std::printf("mode %d 300 draws: cpu %.3f ms, submit wall %.3f, finish %.1f ms\n", mode, (c1-c0)*1000, (w1-w0)*1000, (w2-w1)*1000);
  }
  glDisable(GL_SCISSOR_TEST); glUseProgram(0);
}
