// Dual filter: the down pass halves the picture with five taps, the up pass doubles it with eight,
// so a pyramid of a few cheap passes gives a wide, smooth blur.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D uTex;
uniform vec2 uTexel;
uniform int uUp;

vec4 tap(vec2 offset) { return texture(uTex, uv + offset); }

void main() {
    vec2 h = uTexel * 0.5;
    if (uUp == 0) {
        fragColor = (4.0 * tap(vec2(0.0)) + tap(vec2(-h.x, -h.y)) + tap(vec2(h.x, h.y)) + tap(vec2(h.x, -h.y)) +
                     tap(vec2(-h.x, h.y))) / 8.0;
    } else {
        fragColor = (tap(vec2(-2.0 * h.x, 0.0)) + 2.0 * tap(vec2(-h.x, h.y)) + tap(vec2(0.0, 2.0 * h.y)) +
                     2.0 * tap(vec2(h.x, h.y)) + tap(vec2(2.0 * h.x, 0.0)) + 2.0 * tap(vec2(h.x, -h.y)) +
                     tap(vec2(0.0, -2.0 * h.y)) + 2.0 * tap(vec2(-h.x, -h.y))) / 12.0;
    }
}
