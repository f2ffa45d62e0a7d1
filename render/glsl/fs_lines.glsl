in vec2 vLine;
out vec4 fragColor;
uniform vec3 uColor;
uniform float uOpacity;
void main() {
    float a = (1.0 - smoothstep(0.35, 1.0, abs(vLine.y))) * uOpacity;
    fragColor = vec4(uColor * a, a);
}
