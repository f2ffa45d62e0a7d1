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

// A software rasteriser runs both sides of every branch for every pixel but leaves a loop as soon
// as no pixel is in it, while a loop with a count the compiler can see is unrolled and then always
// runs. So every tap loop takes its count through uR, which is never negative: taps(n) is n.
int taps(int n) { return n + int(min(uR, 0.0)); }

const int bokehTaps = 48;

vec2 turnBy(vec2 v, vec2 cs) { return vec2(v.x * cs.x - v.y * cs.y, v.x * cs.y + v.y * cs.x); }

void main() {
    vec2 asp = vec2(1.0 / uRes.x, 1.0 / uRes.y);
    vec4 s = vec4(0.0);
    float wsum = 0.0;
    if (uType == CENSOR_TYPE_BOX) {
        // Box: 7 x 7 grid spanning +-uR pixels.
        for (int y = -3; y < taps(4); y++) {
            for (int x = -3; x <= 3; x++) {
                s += texture(uTex, uv + vec2(float(x), float(y)) / 3.0 * uR * asp);
                wsum += 1.0;
            }
        }
    } else if (uType == CENSOR_TYPE_LENS_BOKEH) {
        // Lens bokeh: a golden-angle spiral; bright taps weigh up to 7 times so highlights become
        // discs. Tap i lies at angle (i + 0.5) x 2.39996323: each tap turns the last one's direction.
        vec2 dir = vec2(cos(0.5 * 2.39996323), sin(0.5 * 2.39996323));
        const vec2 golden = vec2(cos(2.39996323), sin(2.39996323));
        for (int i = 0; i < taps(bokehTaps); i++) {
            float fi = float(i) + 0.5;
            float r = sqrt(fi / float(bokehTaps)) * uR;
            vec4 c = texture(uTex, uv + dir * r * asp);
            float w = 1.0 + 6.0 * pow(max(c.r, max(c.g, c.b)), 4.0);
            s += c * w;
            wsum += w;
            dir = turnBy(dir, golden);
        }
    } else if (uType == CENSOR_TYPE_ZOOM) {
        // Zoom: radial streaks that grow with the distance from the centre.
        vec2 p = uv * uRes - uCenter * uRes;
        for (int i = 0; i < taps(24); i++) {
            float t = float(i) / 23.0 - 0.5;
            vec2 q = p * (1.0 - t * uR / max(length(uRes), 1.0) * 2.0);
            s += texture(uTex, (q + uCenter * uRes) / uRes);
            wsum += 1.0;
        }
    } else if (uType == CENSOR_TYPE_SPIN) {
        // Spin: arcs of about uR pixels around the centre, never more than 1.2 radians either way.
        // The angle grows by the same step from tap to tap, so one turn per tap carries it on.
        vec2 p = uv * uRes - uCenter * uRes;
        float k = uR / max(length(p), 1.0);
        vec2 step = vec2(cos(k / 23.0), sin(k / 23.0));
        vec2 q = rot2(p, -0.5 * k);
        vec2 low = rot2(p, -1.2), high = rot2(p, 1.2);
        for (int i = 0; i < taps(24); i++) {
            float a = (float(i) / 23.0 - 0.5) * k;
            vec2 r = a < -1.2 ? low : (a > 1.2 ? high : q);
            s += texture(uTex, (r + uCenter * uRes) / uRes);
            wsum += 1.0;
            q = turnBy(q, step);
        }
    } else if (uType == CENSOR_TYPE_MOTION) {
        // Motion: a straight streak uR pixels long along uAng.
        vec2 d = vec2(cos(uAng), sin(uAng)) * uR * asp;
        for (int i = 0; i < taps(24); i++) {
            float t = float(i) / 23.0 - 0.5;
            s += texture(uTex, uv + d * t);
            wsum += 1.0;
        }
    } else {
        // Frosted glass: random offsets within +-0.8 uR pixels, fixed per pixel.
        for (int i = 0; i < taps(16); i++) {
            vec2 j = vec2(hash21(uv * uRes + float(i) * 17.3 + uSeed),
                          hash21(uv * uRes * 1.31 + float(i) * 7.1 + uSeed)) - 0.5;
            s += texture(uTex, uv + j * uR * 1.6 * asp);
            wsum += 1.0;
        }
    }
    fragColor = s / max(wsum, 1e-4);
}
