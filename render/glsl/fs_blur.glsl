// One-pass blurs over the reduced frame. Offsets are in full-output pixels, so the blur looks the
// same on screen whatever the reduction.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D uTex;
uniform vec2 uRes;
uniform int uType;
uniform float uR;
uniform float uAng;
uniform vec2 uCenter;
uniform float uSeed;

void main() {
    vec2 asp = vec2(1.0 / uRes.x, 1.0 / uRes.y);
    vec4 s = vec4(0.0);
    float wsum = 0.0;
    if (uType == 1) {
        // Box: 7 x 7 grid spanning +-uR pixels.
        for (int y = -3; y <= 3; y++) {
            for (int x = -3; x <= 3; x++) {
                s += texture(uTex, uv + vec2(float(x), float(y)) / 3.0 * uR * asp);
                wsum += 1.0;
            }
        }
    } else if (uType == 2) {
        // Lens bokeh: a golden-angle spiral; bright taps weigh up to 7 times so highlights become discs.
        for (int i = 0; i < 48; i++) {
            float fi = float(i) + 0.5;
            float r = sqrt(fi / 48.0) * uR;
            float a = fi * 2.39996323;
            vec4 c = texture(uTex, uv + vec2(cos(a), sin(a)) * r * asp);
            float w = 1.0 + 6.0 * pow(max(c.r, max(c.g, c.b)), 4.0);
            s += c * w;
            wsum += w;
        }
    } else if (uType == 3) {
        // Zoom: radial streaks that grow with the distance from the centre.
        vec2 p = uv * uRes - uCenter * uRes;
        for (int i = 0; i < 24; i++) {
            float t = float(i) / 23.0 - 0.5;
            vec2 q = p * (1.0 - t * uR / max(length(uRes), 1.0) * 2.0);
            s += texture(uTex, (q + uCenter * uRes) / uRes);
            wsum += 1.0;
        }
    } else if (uType == 5) {
        // Spin: arcs of about uR pixels around the centre, never more than 1.2 radians either way.
        vec2 p = uv * uRes - uCenter * uRes;
        for (int i = 0; i < 24; i++) {
            float t = float(i) / 23.0 - 0.5;
            float a = t * uR / max(length(p), 1.0);
            vec2 q = rot2(p, clamp(a, -1.2, 1.2));
            s += texture(uTex, (q + uCenter * uRes) / uRes);
            wsum += 1.0;
        }
    } else if (uType == 4) {
        // Motion: a straight streak uR pixels long along uAng.
        vec2 d = vec2(cos(uAng), sin(uAng)) * uR * asp;
        for (int i = 0; i < 24; i++) {
            float t = float(i) / 23.0 - 0.5;
            s += texture(uTex, uv + d * t);
            wsum += 1.0;
        }
    } else {
        // Frosted glass: random offsets within +-0.8 uR pixels, fixed per pixel.
        for (int i = 0; i < 16; i++) {
            vec2 j = vec2(hash21(uv * uRes + float(i) * 17.3 + uSeed),
                          hash21(uv * uRes * 1.31 + float(i) * 7.1 + uSeed)) - 0.5;
            s += texture(uTex, uv + j * uR * 1.6 * asp);
            wsum += 1.0;
        }
    }
    fragColor = s / max(wsum, 1e-4);
}
