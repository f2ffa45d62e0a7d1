// The whole picture in one pass: per pixel, every box's fill, outline and label over a soft mask of
// the pixels inside any box; the mask drives the censor and the background mode. Colours are
// premultiplied from the moment they are formed.
//
// Variants of this text fix what a draw already knows, so the compiler drops the rest: the number
// of boxes (FIXED_BOX_COUNT; 0 compiles the box loop away), the shape (FIXED_SHAPE), the censor mode
// (FIXED_CENSOR) and the censor kind (FIXED_CENSOR_TYPE). MASK_ONLY leaves out every box's fill,
// outline and label, which draw nothing when both colours are fully transparent: the boxes then only
// make the mask. With TILE_LISTS the draw covers tile rectangles, and each rectangle's list of boxes
// (a bit per box, in list order) replaces the count.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D uTex;
uniform vec2 uMaxUV;
uniform vec2 uRes;
uniform vec4 uBoxes[MAX_BOXES];
uniform vec4 uInfo[MAX_BOXES];
#ifdef TILE_LISTS
flat in int tileIndex;
uniform uvec2 uTileBoxes[TILE_BATCH];
#endif
#ifdef FIXED_BOX_COUNT
const int uNB = FIXED_BOX_COUNT;
#else
uniform int uNB;
#endif
uniform int uStyle;
#ifdef FIXED_SHAPE
const int uShape = FIXED_SHAPE;
#else
uniform int uShape;
#endif
uniform int uFit;
uniform int uBg;
uniform int uLabel;
uniform float uThick;
uniform float uPad;
uniform float uLS;
uniform float uDim;
uniform float uFill;
uniform vec4 uFaceCol;
uniform vec4 uBodyCol;
uniform float uTime;
uniform sampler2D uBlur;
#ifdef FIXED_CENSOR
const int uCensor = FIXED_CENSOR;
#else
uniform int uCensor;
#endif
#ifdef FIXED_CENSOR_TYPE
const int uCType = FIXED_CENSOR_TYPE;
#else
uniform int uCType;
#endif
uniform float uPixel;
uniform int uHasBlur;
uniform float uRound;

// 4 x 6 pixel glyphs, one hex digit per row from the top, the most significant bit leftmost:
// 0-9, T R A C K I D X Y [ ] : and space.
const int G[23] = int[23](6929814, 4998222, 14772367, 14770462, 10088721, 16310558, 6875542, 15803460,
                          6908310, 6919958, 14959684, 15329945, 6922137, 7899271, 10144409, 14959694,
                          15309214, 10053273, 10052676, 6571078, 6431270, 262208, 0);

// The input at the centre of the square or hexagonal pixelation cell holding px.
vec4 pixelSample(vec2 px, bool hex) {
    float c = max(uPixel, 1.0);
    vec2 cc;
    if (hex) {
        // Two rectangular lattices of centres offset by half a cell give the hexagonal tiling.
        vec2 r = vec2(1.0, 1.7320508) * c;
        vec2 hh = r * 0.5;
        vec2 a = mod(px, r) - hh;
        vec2 b = mod(px - hh, r) - hh;
        cc = dot(a, a) < dot(b, b) ? px - a : px - b;
    } else {
        cc = (floor(px / c) + 0.5) * c;
    }
    return texture(uTex, clamp(cc / uRes, 0.0, 1.0) * uMaxUV);
}

// Decimal digit p of v, counted from the units. A negative v (a box centre left of or above the
// output) shows as zeros, so the glyph index always stays within the table.
int digitOf(int v, int p) {
    v = max(v, 0);
    for (int i = 0; i < 4; i++)
        if (i < p)
            v /= 10;
    return v - (v / 10) * 10;
}

// Glyph index at character position k of "TRACK ID[nnn] X:nnnn Y:nnnn".
int labelChar(int k, int id, int X, int Y) {
    if (k < 0)
        return 22;
    if (k <= 4)
        return 10 + k;
    if (k == 5)
        return 22;
    if (k == 6)
        return 15;
    if (k == 7)
        return 16;
    if (k == 8)
        return 19;
    if (k <= 11)
        return digitOf(id, 11 - k);
    if (k == 12)
        return 20;
    if (k == 13)
        return 22;
    if (k == 14)
        return 17;
    if (k == 15)
        return 21;
    if (k <= 19)
        return digitOf(X, 19 - k);
    if (k == 20)
        return 22;
    if (k == 21)
        return 18;
    if (k == 22)
        return 21;
    if (k <= 26)
        return digitOf(Y, 26 - k);
    return 22;
}

// Anti-aliased stroke of width t centred on the outline d = 0.
float ringAt(float d, float t) {
    return 1.0 - smoothstep(0.5 * t - 0.5, 0.5 * t + 0.5, abs(d));
}

float cornerPieces(vec2 q, vec2 h, float L) {
    return step(h.x - L, abs(q.x)) * step(h.y - L, abs(q.y));
}

void main() {
    vec4 src = texture(uTex, uv * uMaxUV);
    vec2 px = uv * uRes;
    float inside = 0.0;
    vec4 gc = vec4(0.0);

    float lh = LABEL_PLATE_CELLS_HIGH * uLS;
    float lw = LABEL_PLATE_CELLS_WIDE * uLS;

#ifdef TILE_LISTS
    uvec2 list = uTileBoxes[tileIndex];
    for (int k = 0; k < MAX_BOXES; k++) {
#ifdef FIXED_BOX_COUNT
        if (k >= uNB)
            break;
#else
        if (list == uvec2(0u))
            break;
#endif
        int i = list.x != 0u ? findLSB(list.x) : 32 + findLSB(list.y);
        if (list.x != 0u)
            list.x &= list.x - 1u;
        else
            list.y &= list.y - 1u;
#else
    for (int i = 0; i < MAX_BOXES; i++) {
        if (i >= uNB)
            break;
#endif
        vec4 b = uBoxes[i];
        vec4 inf = uInfo[i];
        vec2 c = (b.xy + b.zw) * 0.5;
        vec2 h = (b.zw - b.xy) * 0.5 + vec2(uPad);
        vec2 q = px - c;
        float t = uThick;

        // Skip boxes (with their label plates) that cannot reach this pixel.
        float m = REACH_MARGIN;
        float ext = uLabel == 1 ? lh + t + m : 0.0;
        if (q.x < -h.x - t - m || q.x > max(h.x, -h.x + lw) + t + m || q.y < -h.y - t - m || q.y > h.y + t + m + ext)
            continue;

        float ap = inf.z;

        float rr = uRound * min(h.x, h.y);
        float d = uShape == FRAME_SHAPE_RECTANGLE ? sdBox(q, max(h - rr, 0.0)) - rr : sdShape(q, h, uShape, uFit);

        float ins = 1.0 - smoothstep(-0.5, 0.5, d);
        inside = max(inside, ins * ap);

#ifndef MASK_ONLY
        vec4 bcc = inf.y < 0.5 ? uFaceCol : uBodyCol;
        vec3 bc = bcc.rgb;
        float ga = ap * bcc.a;

        float ring = ringAt(d, t);
        float mh = min(h.x, h.y);
        float lineM;
        if (uStyle == STYLE_BOX) {
            lineM = ring;
        } else if (uStyle == STYLE_CORNERS) {
            if (uShape == FRAME_SHAPE_RECTANGLE)
                lineM = ring * cornerPieces(q, h, 0.38 * mh);
            else
                lineM = ring * step(0.5, fract(atan(q.y, q.x) / TAU * 8.0 + 0.25));
        } else if (uStyle == STYLE_TRACKER) {
            lineM = ring * cornerPieces(q, h, 0.3 * mh);
            vec2 h2 = 0.55 * h;
            float d2 = uShape == FRAME_SHAPE_RECTANGLE ? sdBox(q, h2) : sdShape(q, h2, uShape, uFit);
            float cm2 = uShape == FRAME_SHAPE_RECTANGLE ? cornerPieces(q, h2, 0.45 * min(h2.x, h2.y)) : 1.0;
            lineM = max(lineM, ringAt(d2, 0.7 * t) * cm2 * 0.9);
            float cl = 0.12 * mh;
            float cr = (1.0 - smoothstep(0.3 * t - 0.5, 0.3 * t + 0.5, abs(q.x))) * step(abs(q.y), cl) +
                       (1.0 - smoothstep(0.3 * t - 0.5, 0.3 * t + 0.5, abs(q.y))) * step(abs(q.x), cl);
            lineM = max(lineM, clamp(cr, 0.0, 1.0));
        } else {
            // Dashes of a 16-pixel period spread by angle over the padded box's perimeter.
            float P = 4.0 * (h.x + h.y);
            float a = atan(q.y, q.x) / TAU;
            lineM = ring * step(0.45, fract(a * P / 16.0 - uTime * 1.5));
        }

        float fm = ins * uFill * ga;
        gc = vec4(bc * fm, fm) + gc * (1.0 - fm);
        float lm = lineM * ga;
        gc = vec4(bc * lm, lm) + gc * (1.0 - lm);

        if (uLabel == 1) {
            // The plate sits on the outer top-left corner of the outline stroke.
            vec2 lo = vec2(c.x - h.x - t * 0.5, c.y + h.y + t * 0.5);
            vec2 lp = px - lo;
            if (lp.x >= 0.0 && lp.x < lw && lp.y >= 0.0 && lp.y < lh) {
                vec2 cell = floor(lp / uLS);
                int cx = int(cell.x) - 1;
                int row = 6 - int(cell.y);
                float on = 0.0;
                if (cx >= 0) {
                    int k = cx / 5;
                    int cc = cx - 5 * k;
                    if (cc < 4 && row >= 0 && row < 6 && k < 27) {
                        int X = int(c.x);
                        int Y = int(uRes.y - c.y);
                        int code = labelChar(k, int(inf.x), X, Y);
                        on = float((G[code] >> (23 - (row * 4 + cc))) & 1);
                    }
                }
                vec3 lc = mix(bc, vec3(0.04), on);
                gc = vec4(lc * ga, ga) + gc * (1.0 - ga);
            }
        }
#endif
    }

    if (uCensor > CENSOR_OFF) {
        vec4 bl = src;
        if (uCType == CENSOR_TYPE_PIXELATE || uCType == CENSOR_TYPE_HEX_PIXELATE)
            bl = pixelSample(px, uCType == CENSOR_TYPE_HEX_PIXELATE);
        else if (uCType == CENSOR_TYPE_BLACK_BAR)
            bl = vec4(0.0, 0.0, 0.0, src.a);
        else if (uHasBlur == 1)
            bl = texture(uBlur, uv);
        float ck = uCensor == CENSOR_INSIDE_BOXES ? inside : 1.0 - inside;
        src = mix(src, bl, ck);
    }

    vec4 base;
    if (uBg == BACKGROUND_FULL)
        base = src;
    else if (uBg == BACKGROUND_CUTOUT)
        base = src * inside;
    else if (uBg == BACKGROUND_DIM)
        base = src * mix(uDim, 1.0, inside);
    else
        base = vec4(0.0);

    fragColor = gc + base * (1.0 - gc.a);
}
