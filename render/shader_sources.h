// GLSL texts, embedded from render/glsl/*.glsl at build time (NUL-terminated).
#pragma once

extern "C" {
extern const char common_prelude[];
extern const char vs_quad[];
extern const char vs_quad_tiles[];
extern const char gs_tiles[];
extern const char fs_copy[];
extern const char fs_composite[];
extern const char vs_lines[];
extern const char fs_lines[];
extern const char fs_downsample[];
extern const char fs_updown[];
extern const char fs_blur[];
}

// The six programs of the effect, in build order: fragment bodies, and the line program's own
// vertex shader.
struct ProgramTexts {
    const char* copy;
    const char* composite;
    const char* linesFragment;
    const char* linesVertex;
    const char* downsample;
    const char* dualFilter;
    const char* blur;
};

inline constexpr ProgramTexts effectProgramTexts{fs_copy, fs_composite, fs_lines, vs_lines,
                                                 fs_downsample, fs_updown, fs_blur};
