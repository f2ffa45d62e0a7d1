// Box reduction: four bilinear taps average a 2 x 2 block of source texels (uSpan 0.5) or a
// 4 x 4 block (uSpan 1.0).
in vec2 uv;
out vec4 fragColor;
uniform sampler2D uTex;
uniform vec2 uMaxUV;
uniform vec2 uTexel;
uniform float uSpan;
void main() {
    vec2 c = uv * uMaxUV;
    vec2 o = uTexel * uSpan;
    fragColor = 0.25 * (texture(uTex, c + vec2(-o.x, -o.y)) + texture(uTex, c + vec2(o.x, -o.y)) +
                        texture(uTex, c + vec2(-o.x, o.y)) + texture(uTex, c + vec2(o.x, o.y)));
}
