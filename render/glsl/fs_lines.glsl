// A soft-edged ribbon, optionally cut into dashes that travel from the strand's start to its end.
in vec2 vLine;
out vec4 fragColor;
uniform vec3 uColor;
uniform float uTime;
uniform float uSpeed;
uniform float uDash;
uniform int uDashed;
uniform float uOpacity;
void main() {
    float a = 1.0 - smoothstep(0.35, 1.0, abs(vLine.y));
    if (uDashed == 1) {
        float d = fract(vLine.x / uDash - uTime * uSpeed);
        a *= step(d, 0.55);
    }
    a *= uOpacity;
    fragColor = vec4(uColor * a, a);
}
