in vec2 uv;
out vec4 fragColor;
uniform sampler2D uTex;
uniform vec2 uMaxUV;
void main() {
    fragColor = texture(uTex, uv * uMaxUV);
}
