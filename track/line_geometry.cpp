/*
 * Draws the data lines in two steps: buildLinks picks pairs of displayed targets, and
 * buildLineVertices turns each pair into thin quads of triangles. A Link holds nothing but two
 * positions in the BoxLayout, so both steps must be given the same layout. Target kinds are
 * filtered twice, first singly when the candidates are gathered and then pair by pair inside each
 * layout rule. The strands' scatter is computed from target ids and the time, so no state is kept
 * between frames.
 */
#include "track/line_geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

struct Point {
    float x, y;
};

Point centreOf(const BoxLayout& layout, int i) {
    const float* b = layout.boxes + 4 * i;
    return {(b[0] + b[2]) * 0.5f, (b[1] + b[3]) * 0.5f};
}

int kindOf(const BoxLayout& layout, int i) { return static_cast<int>(layout.info[4 * i + 1]); }
float idOf(const BoxLayout& layout, int i) { return layout.info[4 * i]; }

bool eligible(int kind, LinkFilter link) {
    if (link == LinkFilter::Faces)
        return kind == Face;
    if (link == LinkFilter::Bodies)
        return kind == Body;
    return true;
}

// SameType can't be judged from one target, so eligible lets both kinds through and the test falls
// to each pair here.
bool pairPasses(const BoxLayout& layout, int a, int b, LinkFilter link) {
    return link != LinkFilter::SameType || kindOf(layout, a) == kindOf(layout, b);
}

float squaredDistance(Point p, Point q) {
    const float dx = p.x - q.x, dy = p.y - q.y;
    return dx * dx + dy * dy;
}

bool alreadyLinked(const std::vector<Link>& links, int a, int b) {
    for (const Link& l : links)
        if ((l.a == a && l.b == b) || (l.a == b && l.b == a))
            return true;
    return false;
}

// Takes the list by value because it sorts it from left to right. Only direct neighbours are
// tried: under SameType, a face, a body and a face in a row give no link at all, as the chain
// doesn't reach past the body.
void chainLinks(const BoxLayout& layout, std::vector<int> e, LinkFilter link, std::vector<Link>& out) {
    std::stable_sort(e.begin(), e.end(),
                     [&](int p, int q) { return centreOf(layout, p).x < centreOf(layout, q).x; });
    for (size_t i = 1; i < e.size(); ++i)
        if (pairPasses(layout, e[i - 1], e[i], link))
            out.push_back({e[i - 1], e[i]});
}

void webLinks(const BoxLayout& layout, const std::vector<int>& e, LinkFilter link, std::vector<Link>& out) {
    for (int a : e) {
        const Point ca = centreOf(layout, a);
        std::vector<std::pair<float, int>> near;
        for (int b : e)
            if (b != a && pairPasses(layout, a, b, link))
                near.push_back({squaredDistance(ca, centreOf(layout, b)), b});
        // Pairs compare by distance first and then by position, so of two equally distant targets
        // the one earlier in the display list wins.
        std::sort(near.begin(), near.end());
        // Being nearest isn't mutual: a target picks at most two partners but can be picked by
        // others as well, and so end up with more than two links. When two targets pick each
        // other, alreadyLinked keeps the link from being drawn twice.
        for (size_t k = 0; k < near.size() && k < 2; ++k)
            if (!alreadyLinked(out, a, near[k].second))
                out.push_back({a, near[k].second});
    }
}

void hubLinks(const BoxLayout& layout, const std::vector<int>& e, LinkFilter link, std::vector<Link>& out) {
    if (e.empty())
        return;
    // The hub is the first eligible entry in display order; with a list from displayList that is
    // the one with the largest smoothed box. Under SameType it links only to targets of its own
    // kind.
    const int hub = e[0];
    for (size_t i = 1; i < e.size(); ++i)
        if (pairPasses(layout, hub, e[i], link))
            out.push_back({hub, e[i]});
}

void allLinks(const BoxLayout& layout, const std::vector<int>& e, LinkFilter link, std::vector<Link>& out) {
    // Sixteen targets already make 120 links; more would only clutter the picture.
    const size_t n = std::min<size_t>(e.size(), 16);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (pairPasses(layout, e[i], e[j], link))
                out.push_back({e[i], e[j]});
}

// Subtracting the floor keeps negative input positive as well: -0.25 gives 0.75.
float fract(float v) { return v - std::floor(v); }

// Fixed per pair of ids and strand: a hash of sin in single precision.
float strandNoise(float Z, float n) { return fract(43758.547f * std::sin(127.1f * (Z + n) + 311.7f)); }

void appendVertex(std::vector<float>& out, Point p, float along, float across) {
    out.insert(out.end(), {p.x, p.y, along, across});
}

}  // namespace

std::vector<Link> buildLinks(const BoxLayout& layout, LineLayout lines, LinkFilter link) {
    std::vector<int> e;
    for (int i = 0; i < layout.count; ++i)
        if (eligible(kindOf(layout, i), link))
            e.push_back(i);

    std::vector<Link> links;
    switch (lines) {
    case LineLayout::Chain:
        chainLinks(layout, e, link, links);
        break;
    case LineLayout::Web:
        webLinks(layout, e, link, links);
        break;
    case LineLayout::Hub:
        hubLinks(layout, e, link, links);
        break;
    case LineLayout::All:
        allLinks(layout, e, link, links);
        break;
    case LineLayout::Off:
    case LineLayout::Count:
        break;
    }
    return links;
}

// A lineWidth of 2 at scale 1 gives 1.75 pixels on either side of the strand's centre line.
float strandHalfWidth(float lineWidth, float s) { return s * lineWidth * 0.5f + 0.75f; }

std::vector<float> buildLineVertices(const std::vector<Link>& links, const BoxLayout& layout, int bundle,
                                     float lineWidth, float time, float s) {
    const float q = strandHalfWidth(lineWidth, s);
    std::vector<float> out;
    for (const Link& link : links) {
        const float* boxA = layout.boxes + 4 * link.a;
        const float* boxB = layout.boxes + 4 * link.b;
        const Point ca = centreOf(layout, link.a), cb = centreOf(layout, link.b);
        // Seeding by id rather than display position keeps a strand's scatter steady when the
        // boxes change rank. The unequal weights make the direction count: ids 1 and 2 give 28.5,
        // ids 2 and 1 give 33.9.
        const float seed = 13.1f * idOf(layout, link.a) + 7.7f * idOf(layout, link.b);
        // The strands fan out over the inner 40 % of each box.
        const float ax = 0.4f * (boxA[2] - boxA[0]), ay = 0.4f * (boxA[3] - boxA[1]);
        const float bx = 0.4f * (boxB[2] - boxB[0]), by = 0.4f * (boxB[3] - boxB[1]);

        for (int k = 0; k < bundle; ++k) {
            Point P = ca, Q = cb;
            // A single strand runs straight from centre to centre, with neither scatter nor sway.
            if (bundle > 1) {
                const float Z = seed + 3.3f * static_cast<float>(k);
                // The noise moves the end by up to 20 % of the box width to either side, and the
                // sway adds up to 4 % more, sideways only.
                P.x += (strandNoise(Z, 0.0f) - 0.5f) * ax + std::sin(0.7f * time + Z) * ax * 0.1f;
                P.y += (strandNoise(Z, 1.0f) - 0.5f) * ay;
                Q.x += (strandNoise(Z, 2.0f) - 0.5f) * bx + std::cos(0.6f * time + Z) * bx * 0.1f;
                Q.y += (strandNoise(Z, 3.0f) - 0.5f) * by;
            }
            const float dx = Q.x - P.x, dy = Q.y - P.y;
            const float len = std::sqrt(dx * dx + dy * dy);
            // Box centres can coincide, and dividing by a length of zero would put invalid
            // coordinates into the quad.
            if (len < 1.0f)
                continue;
            // Left-hand normal, scaled to the quad half width.
            const Point n{-dy / len * q, dx / len * q};
            const Point v0{P.x + n.x, P.y + n.y}, v1{P.x - n.x, P.y - n.y};
            const Point v2{Q.x + n.x, Q.y + n.y}, v3{Q.x - n.x, Q.y - n.y};
            appendVertex(out, v0, 0.0f, 1.0f);
            appendVertex(out, v1, 0.0f, -1.0f);
            appendVertex(out, v2, len, 1.0f);
            appendVertex(out, v2, len, 1.0f);
            appendVertex(out, v1, 0.0f, -1.0f);
            appendVertex(out, v3, len, -1.0f);
        }
        // A strand takes 6 vertices of 16 bytes, so the cap is passed after 3000 strands. The link
        // that passes it stays whole, so the result can exceed the cap by up to one bundle.
        if (out.size() * sizeof(float) > lineVertexCapBytes)
            break;
    }
    return out;
}
