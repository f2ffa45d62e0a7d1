/*
 * Checks the two stages that turn boxes into line geometry. buildLinks chooses pairs of box
 * indices from a layout and a kind filter, and buildLineVertices turns each pair into a bundle of
 * strands, six vertices per strand and four floats per vertex. The expected values are worked out
 * by hand from small layouts, so the order of links and of vertices is part of what is tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "track/line_geometry.h"

namespace {

struct Placed {
    float cx, cy, w, h;
    int kind;
};

// Boxes given by centre and size, in display order; ids count from 1.
BoxLayout layoutOf(const std::vector<Placed>& placed) {
    BoxLayout layout;
    layout.count = static_cast<int>(placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        float* b = layout.boxes + 4 * i;
        // Stores the box as two opposite corners: centre (100, 50) with size 40 x 40 becomes 80,
        // 30, 120, 70.
        b[0] = p.cx - p.w / 2;
        b[1] = p.cy - p.h / 2;
        b[2] = p.cx + p.w / 2;
        b[3] = p.cy + p.h / 2;
        float* info = layout.info + 4 * i;
        info[0] = static_cast<float>(i + 1);
        info[1] = static_cast<float>(p.kind);
        info[2] = 1.0f;
        info[3] = 0.0f;
    }
    return layout;
}

using Pairs = std::vector<std::pair<int, int>>;

// Reduces links to plain pairs so whole lists compare with ==; the order of the list and of the
// two ends both count.
Pairs pairsOf(const std::vector<Link>& links) {
    Pairs out;
    for (const Link& l : links)
        out.push_back({l.a, l.b});
    return out;
}

struct Vertex {
    float x, y, along, across;
};

// Vertex i starts at float 4 * i, so vertex 6 * k is the first one of strand k.
Vertex vertexAt(const std::vector<float>& data, size_t i) {
    return {data[4 * i], data[4 * i + 1], data[4 * i + 2], data[4 * i + 3]};
}

constexpr int face = 0, body = 1;

}  // namespace

TEST(LineLinks, LayoutsAndFilters) {
    const auto twoFaces = layoutOf({{100, 100, 40, 40, face}, {300, 100, 40, 40, face}});
    // The x positions 100, 500 and 300 give the order 0, 2, 1, so a chain must link {0, 2} and
    // then {2, 1}.
    const auto chainOfThree = layoutOf({{100, 50, 40, 40, face}, {500, 80, 40, 40, face}, {300, 20, 40, 40, face}});
    // The body first: the display list is ordered largest first.
    const auto bodyHub = layoutOf({{200, 200, 200, 300, body}, {100, 300, 40, 40, face}, {300, 300, 40, 40, face}});
    // In Web, box 0 gives {0, 1} and {0, 2}. Box 1 is nearest to 0 and 2, and adds only {1, 2};
    // box 2 adds only {2, 3}. Box 3 is nearest to 2 and 1, and since {2, 3} exists it adds {3, 1},
    // which keeps the box being handled as the first end.
    const auto inARow = layoutOf(
        {{0, 0, 10, 10, face}, {100, 0, 10, 10, face}, {200, 0, 10, 10, face}, {300, 0, 10, 10, face}});
    // Kinds alternate, so neighbours in x never match. SameType therefore drops every chain link,
    // while Faces removes the bodies before chaining and makes 0 and 2 neighbours.
    const auto mixedRow = layoutOf(
        {{0, 0, 10, 10, face}, {100, 0, 10, 10, body}, {200, 0, 10, 10, face}, {300, 0, 10, 10, body}});

    struct Case {
        const char* name;
        const BoxLayout& layout;
        LineLayout lines;
        LinkFilter link;
        Pairs expected;
    } cases[] = {
        {"two in Web give one link", twoFaces, LineLayout::Web, LinkFilter::SameType, {{0, 1}}},
        {"Chain follows x", chainOfThree, LineLayout::Chain, LinkFilter::SameType, {{0, 2}, {2, 1}}},
        {"Hub of another kind links nothing", bodyHub, LineLayout::Hub, LinkFilter::SameType, {}},
        {"Hub with Any", bodyHub, LineLayout::Hub, LinkFilter::Any, {{0, 1}, {0, 2}}},
        {"Hub with Faces takes the first face as hub", bodyHub, LineLayout::Hub, LinkFilter::Faces, {{1, 2}}},
        {"Bodies alone: one body has no partner", bodyHub, LineLayout::All, LinkFilter::Bodies, {}},
        // Nearest two per target, ties broken by display position, each pair once.
        {"Web in a row", inARow, LineLayout::Web, LinkFilter::Any, {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {3, 1}}},
        {"Chain skips neighbours of another kind", mixedRow, LineLayout::Chain, LinkFilter::SameType, {}},
        {"Chain of faces only", mixedRow, LineLayout::Chain, LinkFilter::Faces, {{0, 2}}},
        {"All of the same kind", mixedRow, LineLayout::All, LinkFilter::SameType, {{0, 2}, {1, 3}}},
        {"Off", twoFaces, LineLayout::Off, LinkFilter::Any, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pairsOf(buildLinks(c.layout, c.lines, c.link)), c.expected) << c.name;
}

TEST(LineLinks, AllLinksOnlyTheFirstSixteen) {
    std::vector<Placed> placed;
    // Twenty boxes exceed the limit of sixteen, and 16 * 15 / 2 gives the 120 links expected
    // below.
    for (int i = 0; i < 20; ++i)
        placed.push_back({10.0f + 30.0f * static_cast<float>(i), 100, 20, 20, face});
    const std::vector<Link> links = buildLinks(layoutOf(placed), LineLayout::All, LinkFilter::SameType);
    ASSERT_EQ(links.size(), 120u);
    size_t k = 0;
    for (int i = 0; i < 16; ++i)
        for (int j = i + 1; j < 16; ++j, ++k)
            EXPECT_EQ(std::make_pair(links[k].a, links[k].b), std::make_pair(i, j));
}

TEST(LineStrands, OneStrandRunsStraightBetweenTheCentres) {
    const auto layout = layoutOf({{100, 100, 40, 60, face}, {400, 500, 80, 20, face}});
    // The time of 3 is deliberately not zero: a lone strand must still end exactly on both
    // centres, without sway.
    const std::vector<float> data = buildLineVertices({{0, 1}}, layout, 1, 1.5f, 3.0f, 1.0f);
    ASSERT_EQ(data.size(), 6u * 4u);
    // d = (300, 400), len 500; left normal (-0.8, 0.6) times the quad half width 1.5.
    const Vertex expected[6] = {{98.8f, 100.9f, 0, 1},   {101.2f, 99.1f, 0, -1},  {398.8f, 500.9f, 500, 1},
                                {398.8f, 500.9f, 500, 1}, {101.2f, 99.1f, 0, -1}, {401.2f, 499.1f, 500, -1}};
    // The six vertices form two triangles that share the edge between vertices 1 and 2. The first
    // is 100 - 0.8 * 1.5 = 98.8 and 100 + 0.6 * 1.5 = 100.9.
    for (size_t i = 0; i < 6; ++i) {
        const Vertex v = vertexAt(data, i);
        EXPECT_NEAR(v.x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(v.y, expected[i].y, 1e-3f) << i;
        EXPECT_NEAR(v.along, expected[i].along, 1e-3f) << i;
        // Compared exactly, as this is a plain 1 or -1 naming the side of the strand and not a
        // computed length.
        EXPECT_EQ(v.across, expected[i].across) << i;
    }
}

TEST(LineStrands, QuadHalfWidthLeavesRoomForTheSoftEdge) {
    // The three results fit width times the second argument, halved, plus 0.75: 1.5 * 2 / 2 + 0.75
    // = 2.25 and 8 / 2 + 0.75 = 4.75.
    EXPECT_FLOAT_EQ(strandHalfWidth(1.5f, 1.0f), 1.5f);
    EXPECT_FLOAT_EQ(strandHalfWidth(1.5f, 2.0f), 2.25f);
    EXPECT_FLOAT_EQ(strandHalfWidth(8.0f, 1.0f), 4.75f);
    const auto layout = layoutOf({{0, 0, 10, 10, face}, {100, 0, 10, 10, face}});
    const std::vector<float> data = buildLineVertices({{0, 1}}, layout, 1, 1.5f, 0.0f, 1.0f);
    ASSERT_EQ(data.size(), 24u);
    const Vertex v0 = vertexAt(data, 0), v1 = vertexAt(data, 1);
    // Vertices 0 and 1 are the two sides of the starting edge, so their distance is twice the half
    // width of 1.5.
    EXPECT_FLOAT_EQ(std::hypot(v0.x - v1.x, v0.y - v1.y), 3.0f);
}

TEST(LineStrands, StrandsUnderOnePixelAreSkipped) {
    // The first two centres differ by (0.5, 0.4), a length of about 0.64 and so under one pixel.
    const auto layout = layoutOf({{100, 100, 40, 40, face}, {100.5f, 100.4f, 40, 40, face}, {300, 100, 40, 40, face}});
    EXPECT_TRUE(buildLineVertices({{0, 1}}, layout, 1, 1.5f, 0.0f, 1.0f).empty());
    // The short link is skipped alone; the next one is still built.
    EXPECT_EQ(buildLineVertices({{0, 1}, {0, 2}}, layout, 1, 1.5f, 0.0f, 1.0f).size(), 24u);
}

TEST(LineStrands, BundleFansOutInsideTheBoxesAndSwaysOnlySideways) {
    const auto layout = layoutOf({{200, 200, 100, 150, face}, {700, 400, 60, 80, body}});
    const int bundle = 8;
    const std::vector<float> early = buildLineVertices({{0, 1}}, layout, bundle, 1.5f, 1.0f, 1.0f);
    // The same arguments again must give identical floats, so the spread of the strands can't
    // depend on state kept between calls.
    const std::vector<float> again = buildLineVertices({{0, 1}}, layout, bundle, 1.5f, 1.0f, 1.0f);
    const std::vector<float> later = buildLineVertices({{0, 1}}, layout, bundle, 1.5f, 5.0f, 1.0f);
    ASSERT_EQ(early.size(), static_cast<size_t>(bundle) * 6 * 4);
    EXPECT_EQ(early, again);
    ASSERT_EQ(later.size(), early.size());

    int distinctStarts = 0;
    for (int k = 0; k < bundle; ++k) {
        // The strand's ends are the means of its edge vertices.
        const Vertex v0 = vertexAt(early, 6 * k), v1 = vertexAt(early, 6 * k + 1);
        // v3 holds vertex 5, because vertex 3 only repeats vertex 2; 2 and 5 are the two sides of
        // the far edge.
        const Vertex v2 = vertexAt(early, 6 * k + 2), v3 = vertexAt(early, 6 * k + 5);
        // The sides lie at equal and opposite offsets from the strand, so averaging them cancels
        // the width.
        const float px = (v0.x + v1.x) / 2, py = (v0.y + v1.y) / 2;
        const float qx = (v2.x + v3.x) / 2, qy = (v2.y + v3.y) / 2;
        // Within the inner 40 % of each box, plus a tenth of that span of sway.
        EXPECT_LE(std::abs(px - 200), 0.2f * 100 + 0.04f * 100 + 1e-3f) << k;
        // No sway is allowed for in y: a height of 150 permits 30 either way, while the x bound
        // adds 4 to its 20.
        EXPECT_LE(std::abs(py - 200), 0.2f * 150 + 1e-3f) << k;
        EXPECT_LE(std::abs(qx - 700), 0.2f * 60 + 0.04f * 60 + 1e-3f) << k;
        EXPECT_LE(std::abs(qy - 400), 0.2f * 80 + 1e-3f) << k;
        EXPECT_NEAR(v2.along, std::hypot(qx - px, qy - py), 1e-2f) << k;
        // Counts strands that start more than half a pixel in x from strand 0. Of the seven
        // others, one may fall close to it and still leave the required six.
        if (k > 0 && std::abs(px - (vertexAt(early, 0).x + vertexAt(early, 1).x) / 2) > 0.5f)
            ++distinctStarts;

        // Later in time the ends have moved along x only.
        const Vertex l0 = vertexAt(later, 6 * k), l1 = vertexAt(later, 6 * k + 1);
        const Vertex l2 = vertexAt(later, 6 * k + 2), l3 = vertexAt(later, 6 * k + 5);
        EXPECT_FLOAT_EQ((l0.y + l1.y) / 2, py) << k;
        EXPECT_FLOAT_EQ((l2.y + l3.y) / 2, qy) << k;
    }
    EXPECT_GE(distinctStarts, bundle - 2);
}

// The cap is checked after each link, so the data passes it by at most one link's strands.
TEST(LineStrands, LinkBuildingStopsOnceTheVertexDataPassesTheCap) {
    const auto layout = layoutOf({{100, 100, 40, 40, face}, {900, 500, 40, 40, face}});
    // The same link repeated 500 times would need 384000 bytes, well past the cap, and shows that
    // repeated links are each built.
    const std::vector<Link> links(500, Link{0, 1});
    const size_t bytesPerLink = 8 * 6 * 16;  // 768
    const std::vector<float> data = buildLineVertices(links, layout, 8, 1.5f, 0.0f, 1.0f);
    // The link that reaches the cap doesn't stop the loop, as the data has to exceed it; one more
    // is built, giving 376 links and 288768 bytes.
    const size_t linksBuilt = lineVertexCapBytes / bytesPerLink + 1;  // 375 reach the cap exactly
    EXPECT_EQ(data.size() * sizeof(float), linksBuilt * bytesPerLink);
    EXPECT_GT(data.size() * sizeof(float), lineVertexCapBytes);
}
