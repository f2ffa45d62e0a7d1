// GLSL texts, embedded from render/glsl/*.glsl at build time (NUL-terminated).
#pragma once

extern "C" {
extern const char common_prelude[];
extern const char vs_quad[];
extern const char fs_copy[];
extern const char fs_composite[];
extern const char vs_lines[];
extern const char fs_lines[];
extern const char fs_downsample[];
extern const char fs_updown[];
extern const char fs_blur[];
}
