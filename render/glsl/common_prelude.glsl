
// Shared by every fragment program: constants, hashes and noise, colour conversions, a rotation
// and exact 2-D signed distances (negative inside), ending with the 21-shape catalogue.

const float PI = 3.14159265359;
const float TAU = 6.28318530718;

float hash11(float p) {
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

float hash21(vec2 p) {
    vec3 p3 = fract(p.xyx * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

float vnoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    float a = hash21(i);
    float b = hash21(i + vec2(1.0, 0.0));
    float c = hash21(i + vec2(0.0, 1.0));
    float d = hash21(i + vec2(1.0, 1.0));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

float fbm(vec2 p) {
    float s = 0.0;
    float a = 0.5;
    for (int i = 0; i < 4; i++) {
        s += a * vnoise(p);
        p = p * 2.03 + vec2(1.7, 9.2);
        a *= 0.5;
    }
    return s;
}

vec3 hsv2rgb(vec3 c) {
    vec3 k = abs(fract(c.x + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(k - 1.0, 0.0, 1.0), c.y);
}

vec3 rgb2hsv(vec3 c) {
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    float e = 1.0e-10;
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);
}

// Counter-clockwise rotation by a radians.
vec2 rot2(vec2 p, float a) {
    float c = cos(a);
    float s = sin(a);
    return vec2(c * p.x - s * p.y, s * p.x + c * p.y);
}

float ndot(vec2 a, vec2 b) { return a.x * b.x - a.y * b.y; }

float dot2(vec2 v) { return dot(v, v); }

float sdBox(vec2 p, vec2 b) {
    vec2 d = abs(p) - b;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0);
}

// n outer points of radius r on a circle, one on +y; n inner corners of radius ri.
// With ri = r * cos(PI / n) it is a regular n-gon with a vertex up.
float sdStarN(vec2 p, float r, float ri, float n) {
    float an = PI / n;
    float bn = mod(atan(p.x, p.y), 2.0 * an) - an;
    vec2 q = length(p) * vec2(cos(bn), abs(sin(bn)));
    vec2 a = vec2(ri, 0.0);
    vec2 b = r * vec2(cos(an), sin(an));
    vec2 pa = q - a;
    vec2 ba = b - a;
    float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
    float d = length(pa - ba * h);
    float cr = ba.x * pa.y - ba.y * pa.x;
    return cr > 0.0 ? -d : d;
}

// Tip at the origin, lobes up, about 1.1 units tall.
float sdHeartU(vec2 p) {
    p.x = abs(p.x);
    if (p.y + p.x > 1.0)
        return length(p - vec2(0.25, 0.75)) - 0.35355339;
    float k = 0.5 * max(p.x + p.y, 0.0);
    return sqrt(min(dot2(p - vec2(0.0, 1.0)), dot2(p - vec2(k, k)))) * sign(p.x - p.y);
}

// Triangle of either winding.
float sdTri(vec2 p, vec2 p0, vec2 p1, vec2 p2) {
    vec2 e0 = p1 - p0;
    vec2 e1 = p2 - p1;
    vec2 e2 = p0 - p2;
    vec2 t0 = p - p0;
    vec2 t1 = p - p1;
    vec2 t2 = p - p2;
    vec2 pq0 = t0 - e0 * clamp(dot(t0, e0) / dot(e0, e0), 0.0, 1.0);
    vec2 pq1 = t1 - e1 * clamp(dot(t1, e1) / dot(e1, e1), 0.0, 1.0);
    vec2 pq2 = t2 - e2 * clamp(dot(t2, e2) / dot(e2, e2), 0.0, 1.0);
    float s = sign(e0.x * e2.y - e0.y * e2.x);
    vec2 d = min(min(vec2(dot(pq0, pq0), s * (t0.x * e0.y - t0.y * e0.x)),
                     vec2(dot(pq1, pq1), s * (t1.x * e1.y - t1.y * e1.x))),
                 vec2(dot(pq2, pq2), s * (t2.x * e2.y - t2.y * e2.x)));
    return -sqrt(d.x) * sign(d.y);
}

// b: half diagonals.
float sdRhombus(vec2 p, vec2 b) {
    p = abs(p);
    float h = clamp(ndot(b - 2.0 * p, b) / dot(b, b), -1.0, 1.0);
    float d = length(p - 0.5 * b * vec2(1.0 - h, 1.0 + h));
    return d * sign(p.x * b.y + p.y * b.x - b.x * b.y);
}

// Half width r1 at the bottom edge y = -he, r2 at the top edge y = +he.
float sdTrapezoid(vec2 p, float r1, float r2, float he) {
    vec2 k1 = vec2(r2, he);
    vec2 k2 = vec2(r2 - r1, 2.0 * he);
    p.x = abs(p.x);
    vec2 ca = vec2(p.x - min(p.x, (p.y < 0.0) ? r1 : r2), abs(p.y) - he);
    vec2 cb = p - k1 + k2 * clamp(dot(k1 - p, k2) / dot2(k2), 0.0, 1.0);
    float s = (cb.x < 0.0 && ca.y < 0.0) ? -1.0 : 1.0;
    return s * sqrt(min(dot2(ca), dot2(cb)));
}

// Horizontal edges of half width wi at y = +-he; the top one shifted by +sk, the bottom one by -sk.
float sdParallelogram(vec2 p, float wi, float he, float sk) {
    vec2 e = vec2(sk, he);
    if (p.y < 0.0)
        p = -p;
    vec2 w = p - e;
    w.x -= clamp(w.x, -wi, wi);
    vec2 d = vec2(dot(w, w), -w.y);
    float s = p.x * e.y - p.y * e.x;
    if (s < 0.0)
        p = -p;
    vec2 v = p - vec2(wi, 0.0);
    v -= e * clamp(dot(v, e) / dot(e, e), -1.0, 1.0);
    d = min(d, vec2(dot(v, v), wi * he - abs(s)));
    return sqrt(d.x) * sign(-d.y);
}

// The "Frame Shape" catalogue. p: point relative to the box centre; h: half size of the box
// (pixels); s: shape index 0..20; fit: 0 keeps the shape's proportions inside the centred square,
// 1 stretches it over the whole box (the distance is then measured in the squeezed space).
//
//  0 Rectangle   sdBox(p, h)                      11 Star 6      sdStarN(p, m, 0.55m, 6)
//  1 Square      sdBox(p, (m, m))                 12 Star 8      sdStarN(p, m, 0.58m, 8)
//  2 Circle      length(p) - m                    13 Heart       sdHeartU, tip at about -0.88m
//  3 Ellipse     (length(p / h) - 1) m            14 Cross       two bars of half thickness 0.3m
//  4 Triangle    sdStarN(p + (0, 0.25r), r, 0.5r, 3), r = 1.12m
//  5 Diamond     sdRhombus(p, h)                  15 Ring        annulus from 0.56m to m
//  6 Pentagon    sdStarN(p, m, 0.809017m, 5)      16 Arrow       shaft -m..0, head 0..m pointing +x
//  7 Hexagon     sdStarN(p, m, 0.866025m, 6)      17 Trapezoid   sdTrapezoid(p, h.x, 0.55h.x, h.y)
//  8 Octagon     sdStarN(rot2(p, PI/8), m, 0.923880m, 8)
//  9 Star 4      sdStarN(p, m, 0.38m, 4)          18 Parallelogram sdParallelogram(p, 0.75h.x, h.y, 0.25h.x)
// 10 Star 5      sdStarN(p, m, 0.42m, 5)          19 Rounded Rect sdBox(p, h - r) - r, r = 0.3m
//                                                 20 Astroid     (q.x^(2/3) + q.y^(2/3) - 1) m / 2
// Any other index is sdBox(p, h).
//
// Software rasterisers run every branch of a uniform choice, so the shapes that are regular
// polygons or stars pick their parameters and share one sdStarN, and the box-based shapes share
// one sdBox.
float sdShape(vec2 p, vec2 h, int s, int fit) {
    h = max(h, vec2(1e-4));
    float m = min(h.x, h.y);
    // Shapes defined on the whole box fit it whatever the fit mode.
    bool boxType = s == FRAME_SHAPE_RECTANGLE || s == FRAME_SHAPE_ELLIPSE || s == FRAME_SHAPE_DIAMOND ||
                   s == FRAME_SHAPE_TRAPEZOID || s == FRAME_SHAPE_PARALLELOGRAM || s == FRAME_SHAPE_ROUNDED_RECT;
    if (fit == SHAPE_FIT_STRETCH && !boxType)
        p = p / h * m;

    if (s == FRAME_SHAPE_TRIANGLE || (s >= FRAME_SHAPE_PENTAGON && s <= FRAME_SHAPE_STAR_8)) {
        vec2 sp = p;
        float r = m;
        float ri = m * 0.38;
        float n = 4.0;
        if (s == FRAME_SHAPE_TRIANGLE) {
            r = 1.12 * m;
            sp = p + vec2(0.0, 0.25 * r);
            ri = 0.5 * r;
            n = 3.0;
        } else if (s == FRAME_SHAPE_PENTAGON) {
            ri = m * 0.809017;
            n = 5.0;
        } else if (s == FRAME_SHAPE_HEXAGON) {
            ri = m * 0.866025;
            n = 6.0;
        } else if (s == FRAME_SHAPE_OCTAGON) {
            sp = rot2(p, PI / 8.0);
            ri = m * 0.923880;
            n = 8.0;
        } else if (s == FRAME_SHAPE_STAR_5) {
            ri = m * 0.42;
            n = 5.0;
        } else if (s == FRAME_SHAPE_STAR_6) {
            ri = m * 0.55;
            n = 6.0;
        } else if (s == FRAME_SHAPE_STAR_8) {
            ri = m * 0.58;
            n = 8.0;
        }
        return sdStarN(sp, r, ri, n);
    }
    if (s == FRAME_SHAPE_CIRCLE)
        return length(p) - m;
    if (s == FRAME_SHAPE_ELLIPSE)
        return (length(p / h) - 1.0) * m;
    if (s == FRAME_SHAPE_DIAMOND)
        return sdRhombus(p, h);
    if (s == FRAME_SHAPE_HEART) {
        vec2 q = p / m * 0.6 + vec2(0.0, 0.53);
        return sdHeartU(q) * m / 0.6;
    }
    if (s == FRAME_SHAPE_CROSS)
        return min(sdBox(p, vec2(m, 0.3 * m)), sdBox(p, vec2(0.3 * m, m)));
    if (s == FRAME_SHAPE_RING)
        return abs(length(p) - m * 0.78) - m * 0.22;
    if (s == FRAME_SHAPE_ARROW)
        return min(sdBox(p - vec2(-0.5 * m, 0.0), vec2(0.5 * m, 0.24 * m)),
                   sdTri(p, vec2(0.0, 0.72 * m), vec2(0.0, -0.72 * m), vec2(m, 0.0)));
    if (s == FRAME_SHAPE_TRAPEZOID)
        return sdTrapezoid(p, h.x, h.x * 0.55, h.y);
    if (s == FRAME_SHAPE_PARALLELOGRAM)
        return sdParallelogram(p, h.x * 0.75, h.y, h.x * 0.25);
    if (s == FRAME_SHAPE_ASTROID) {
        vec2 q = abs(p) / m;
        return (pow(q.x, 0.6667) + pow(q.y, 0.6667) - 1.0) * m * 0.5;
    }
    // Rectangle, Square, Rounded Rect and any index outside the catalogue.
    vec2 b = h;
    float r = 0.0;
    if (s == FRAME_SHAPE_SQUARE) {
        b = vec2(m);
    } else if (s == FRAME_SHAPE_ROUNDED_RECT) {
        r = 0.3 * m;
        b = h - r;
    }
    return sdBox(p, b) - r;
}
