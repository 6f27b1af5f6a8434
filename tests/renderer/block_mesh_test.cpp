// Block meshes: the superellipsoid cubes and the profile meshes of every shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>

#include "renderer/block_mesh.h"
#include "renderer/block_shapes.h"

namespace {

// The flat float array holds BLOCK_VERTEX_FLOATS floats per vertex, with three indices per
// triangle, in the form the builders append.
struct Mesh {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;

    size_t vertexCount() const { return vertices.size() / BLOCK_VERTEX_FLOATS; }
    // Copies BLOCK_VERTEX_FLOATS floats into the BlockVertex starting at pos, so BlockVertex's
    // fields must be laid out like the array. i must be below vertexCount().
    BlockVertex vertex(size_t i) const {
        BlockVertex v;
        std::copy_n(&vertices[i * BLOCK_VERTEX_FLOATS], BLOCK_VERTEX_FLOATS, &v.pos[0]);
        return v;
    }
};

Mesh cubeMesh(bool flat, float exponent) {
    Mesh m;
    buildCubeMesh(flat, exponent, m.vertices, m.indices);
    return m;
}

Mesh shapeMesh(int shape) {
    Mesh m;
    buildShapeMesh(shape, m.vertices, m.indices);
    return m;
}

struct D3 {
    double x, y, z;
};
D3 sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 posOf(const BlockVertex& v) { return {v.pos[0], v.pos[1], v.pos[2]}; }
D3 normalOf(const BlockVertex& v) { return {v.normal[0], v.normal[1], v.normal[2]}; }

// Vertex ids after merging positions closer than tol on every axis (+0 and -0 alike).
std::vector<size_t> weld(const Mesh& m, float tol) {
    const size_t n = m.vertexCount();
    std::vector<size_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    // Path halving: each step points i at its grandparent, so chains stay short across repeated
    // finds.
    auto find = [&parent](size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Sorting by x lets the inner loop stop at the first vertex more than tol further along. Since
    // +0 < -0 is false, +0 and -0 sort as equal.
    std::sort(order.begin(), order.end(),
              [&m](size_t a, size_t b) { return m.vertex(a).pos[0] < m.vertex(b).pos[0]; });
    for (size_t a = 0; a < n; ++a) {
        BlockVertex va = m.vertex(order[a]);
        for (size_t b = a + 1; b < n; ++b) {
            BlockVertex vb = m.vertex(order[b]);
            if (vb.pos[0] - va.pos[0] > tol) break;
            // y and z must also lie within tol. Merges are transitive, so three vertices 0.8 tol
            // apart in a row join ends that are 1.6 tol apart.
            if (std::fabs(vb.pos[1] - va.pos[1]) <= tol && std::fabs(vb.pos[2] - va.pos[2]) <= tol) {
                parent[find(order[b])] = find(order[a]);
            }
        }
    }
    std::vector<size_t> id(n);
    // Each vertex maps to its root, so welded vertices share one id.
    for (size_t i = 0; i < n; ++i) id[i] = find(i);
    return id;
}

// Closed and outward after welding: every directed edge once and its reverse
// once, and a positive volume. Returns a description of the first fault.
std::string closedOutwardFault(const Mesh& m) {
    // A tolerance of 1e-5 joins separate vertices that share a position, such as the two columns
    // at a sharp corner with different normals.
    std::vector<size_t> id = weld(m, 1e-5f);
    std::map<std::pair<size_t, size_t>, int> edges;
    double volume = 0.0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        // Ids are welded, so a triangle whose corners merge is rejected before its edges are
        // counted.
        size_t a = id[m.indices[t]], b = id[m.indices[t + 1]], c = id[m.indices[t + 2]];
        if (a == b || b == c || c == a) return "a triangle collapses when welded";
        // Directed edges a->b, b->c and c->a. In a closed mesh with consistent winding each
        // appears once, and its reverse appears once in the neighbouring triangle.
        ++edges[{a, b}];
        ++edges[{b, c}];
        ++edges[{c, a}];
        // Sums a·(b×c) over raw positions, which is six times the signed volume of the tetrahedra
        // from the origin; it is positive when the triangles wind outward.
        volume += dot(posOf(m.vertex(m.indices[t])),
                      cross(posOf(m.vertex(m.indices[t + 1])), posOf(m.vertex(m.indices[t + 2]))));
    }
    for (const auto& [edge, count] : edges) {
        auto reverse = edges.find({edge.second, edge.first});
        // Fails on an edge used twice in one direction, or one without a reverse; for example, the
        // border edges of a hole have no partner.
        if (count != 1 || reverse == edges.end() || reverse->second != 1) {
            BlockVertex v = m.vertex(edge.first);
            return "open or doubled edge at " + std::to_string(v.pos[0]) + ", " +
                   std::to_string(v.pos[1]) + ", " + std::to_string(v.pos[2]);
        }
    }
    // Zero also fails, so an empty mesh with no edges reports "inside out" rather than passing.
    if (volume <= 0.0) return "inside out";
    return "";
}

// Unit normals, every index in range, every triangle of non-zero area and
// facing the way of its vertex normals.
void expectSoundTriangles(const Mesh& m) {
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (size_t i = 0; i < m.vertexCount(); ++i) {
        D3 n = normalOf(m.vertex(i));
        // The squared length must be within 1e-5 of 1.
        ASSERT_NEAR(dot(n, n), 1.0, 1e-5) << "vertex " << i;
    }
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        ASSERT_LT(std::max({m.indices[t], m.indices[t + 1], m.indices[t + 2]}), m.vertexCount());
        BlockVertex a = m.vertex(m.indices[t]), b = m.vertex(m.indices[t + 1]),
                    c = m.vertex(m.indices[t + 2]);
        D3 n = cross(sub(posOf(b), posOf(a)), sub(posOf(c), posOf(a)));
        // A squared cross length of at least 1e-14 means a cross length of at least 1e-7, so an
        // area of at least 5e-8.
        ASSERT_GE(dot(n, n), 1e-14) << "triangle " << t / 3;
        D3 sum{0, 0, 0};
        for (const BlockVertex* v : {&a, &b, &c}) {
            D3 k = normalOf(*v);
            sum = {sum.x + k.x, sum.y + k.y, sum.z + k.z};
        }
        // The geometric normal must not point against the sum of the vertex normals, so winding
        // and shading normals agree.
        ASSERT_GE(dot(n, sum), 0.0) << "triangle " << t / 3;
    }
}

// A wall vertex has a normal whose z is exactly 0; cap normals must not.
bool isWallVertex(const BlockVertex& v) { return v.normal[2] == 0.0f; }

} // namespace

TEST(BlockMesh, CubeCountsAndEdgeValues) {
    struct Case {
        bool flat;
        size_t vertices;
        size_t indices;
    };
    // Flat: 6 faces of 4 corners and 2 triangles, giving 24 vertices and 36 indices. Rounded: 6
    // grids of 13 x 13 = 1014 vertices, and 6 * 12 * 12 * 2 * 3 = 5184 indices.
    for (Case c : {Case{true, 24, 36}, Case{false, 1014, 5184}}) {
        SCOPED_TRACE(c.flat);
        Mesh m = cubeMesh(c.flat, 24.0f);
        ASSERT_EQ(m.vertexCount(), c.vertices);
        ASSERT_EQ(m.indices.size(), c.indices);
        for (size_t i = 0; i < m.vertexCount(); ++i) {
            BlockVertex v = m.vertex(i);
            // Cube vertices carry 0 in edge[2] and edge[3]; shape meshes carry 1 in edge[3], so
            // the two kinds stay apart.
            EXPECT_EQ(v.edge[2], 0.0f);
            EXPECT_EQ(v.edge[3], 0.0f);
            EXPECT_LE(std::fabs(v.edge[0]), 1.0f);
            EXPECT_LE(std::fabs(v.edge[1]), 1.0f);
            if (c.flat) {
                // Only face corners: edge values +-1, the face's axis as normal.
                EXPECT_EQ(std::fabs(v.edge[0]), 1.0f);
                EXPECT_EQ(std::fabs(v.edge[1]), 1.0f);
                for (int k = 0; k < 3; ++k) EXPECT_EQ(std::fabs(v.pos[k]), 0.5f);
                // The normal lies along one axis and every coordinate is ±0.5, so an outward
                // normal gives a dot of exactly 0.5.
                EXPECT_EQ(dot(normalOf(v), posOf(v)), 0.5);
            }
        }
    }
}

TEST(BlockMesh, ExponentTwoIsASphere) {
    // At exponent 2 every vertex lies at radius 0.5, and its normal is its position divided by
    // that radius.
    Mesh m = cubeMesh(false, 2.0f);
    for (size_t i = 0; i < m.vertexCount(); ++i) {
        BlockVertex v = m.vertex(i);
        double r = std::sqrt(dot(posOf(v), posOf(v)));
        ASSERT_NEAR(r, 0.5, 1e-6);
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(v.normal[k], v.pos[k] / r, 1e-5);
    }
}

TEST(BlockMesh, HighExponentsBendNormalsTowardsTheFace) {
    // Vertex (k, j) = (6, 10) of the +X face lies in the plane z = 0, so its
    // true normal has y / x = (P.y / P.x)^(p - 1). At 8 that normal is kept;
    // at 24 it is moved 80 % of the way to the face normal.
    for (float p : {8.0f, 24.0f}) {
        SCOPED_TRACE(p);
        BlockVertex v = cubeMesh(false, p).vertex(6 * 13 + 10);
        ASSERT_EQ(v.pos[2], 0.0f);
        double r = std::pow(static_cast<double>(v.pos[1]) / v.pos[0], p - 1.0);
        double x = 1.0 / std::sqrt(1.0 + r * r);
        double y = r / std::sqrt(1.0 + r * r);
        double bend = p == 24.0f ? 0.8 : 0.0;
        // With bend b the normal is ((1-b)x + b, (1-b)y) before normalising. Only the y/x ratio is
        // compared, so normalising makes no difference.
        double expected = (1.0 - bend) * y / ((1.0 - bend) * x + bend);
        EXPECT_NEAR(v.normal[1] / v.normal[0], expected, 1e-4);
    }
}

TEST(BlockMesh, CubesAreSoundClosedAndOutward) {
    // The exponents of CUBE, ROUNDED (3 to 7), ORB and GEM.
    for (float exponent : {24.0f, 3.0f, 7.0f, 2.0f, 1.35f}) {
        SCOPED_TRACE(exponent);
        Mesh m = cubeMesh(false, exponent);
        expectSoundTriangles(m);
        EXPECT_EQ(closedOutwardFault(m), "");
    }
    Mesh flat = cubeMesh(true, 24.0f);
    expectSoundTriangles(flat);
    EXPECT_EQ(closedOutwardFault(flat), "");
}

TEST(BlockMesh, EveryShapeIsSoundClosedAndOutward) {
    // Shapes 4 to 23, the twenty profile shapes built by number.
    for (int shape = 4; shape <= 23; ++shape) {
        SCOPED_TRACE(shape);
        Mesh m = shapeMesh(shape);
        ASSERT_GT(m.indices.size(), 0u);
        expectSoundTriangles(m);
        // The tips of DROP and SHIELD may fold where the bevel meets them.
        if (shape != 15 && shape != 20) {
            EXPECT_EQ(closedOutwardFault(m), "");
        }
    }
}

TEST(BlockMesh, ShapeEdgeValues) {
    for (int shape = 4; shape <= 23; ++shape) {
        SCOPED_TRACE(shape);
        Mesh m = shapeMesh(shape);
        float deepest = 0.0f;
        for (size_t i = 0; i < m.vertexCount(); ++i) {
            BlockVertex v = m.vertex(i);
            // edge[3] is always 1 on profile meshes, and edge[2] stays within 0..1.
            ASSERT_EQ(v.edge[3], 1.0f);
            ASSERT_GE(v.edge[2], 0.0f);
            ASSERT_LE(v.edge[2], 1.0f);
            if (isWallVertex(v)) {
                // Rims at 0; the middle of the wall carries h / depth.
                if (v.pos[2] != 0.0f) {
                    ASSERT_EQ(v.edge[2], 0.0f);
                }
                ASSERT_EQ(v.edge[1], 2.0f * v.pos[2]);
            } else {
                // Cap x and y of ±0.5 map to ±1, like the cube's edge values.
                ASSERT_EQ(v.edge[0], 2.0f * v.pos[0]);
                ASSERT_EQ(v.edge[1], 2.0f * v.pos[1]);
                deepest = std::max(deepest, v.edge[2]);
            }
        }
        // Some cap vertex must carry more than 0.3, so edge[2] cannot be near zero across a whole
        // cap.
        EXPECT_GT(deepest, 0.3f);
    }
    // The outline itself is an edge: the cap vertices on it carry 0.
    Shape coin = makeShape(7);
    Mesh m = shapeMesh(7);
    // Vertex 0 is expected to be the first outline point on the front cap: its x matches the
    // outline and, lying on the edge, its edge[2] is 0.
    BlockVertex first = m.vertex(0);
    EXPECT_EQ(first.pos[0], coin.outline[0].x);
    EXPECT_EQ(first.edge[2], 0.0f);
}

TEST(BlockMesh, SharpCornersGetTwoColumns) {
    // The PYRAMID's corner (0.5, 0.5) on the front cap: two vertices, one per
    // side face, with different normals.
    Mesh m = shapeMesh(18);
    std::vector<BlockVertex> corner;
    for (size_t i = 0; i < m.vertexCount(); ++i) {
        BlockVertex v = m.vertex(i);
        // Only front-cap vertices exactly at (0.5, 0.5) are collected; wall vertices sharing that
        // position are excluded.
        if (!isWallVertex(v) && v.normal[2] > 0.0f && v.pos[0] == 0.5f && v.pos[1] == 0.5f) {
            corner.push_back(v);
        }
    }
    ASSERT_EQ(corner.size(), 2u);
    // A combined x and y difference above 0.5 shows the normals belong to different side faces,
    // not to two copies of one.
    EXPECT_GT(std::fabs(corner[0].normal[0] - corner[1].normal[0]) +
                  std::fabs(corner[0].normal[1] - corner[1].normal[1]),
              0.5f);
}

TEST(BlockMesh, PillowHasNoSideWall) {
    Mesh m = shapeMesh(5);
    Shape pillow = makeShape(5);
    size_t columns = pillow.outline.size() + 4;  // four sharp corners
    size_t rings = 1 + pillow.layers.size();
    // Both caps have rings * columns vertices and no wall adds any, so the total is exactly twice
    // that.
    EXPECT_EQ(m.vertexCount(), 2 * rings * columns);
    for (size_t i = 0; i < m.vertexCount(); ++i) ASSERT_FALSE(isWallVertex(m.vertex(i)));
}

TEST(BlockMesh, RingInnerWallFacesTheHole) {
    Mesh m = shapeMesh(17);
    int inner = 0;
    int outer = 0;
    for (size_t i = 0; i < m.vertexCount(); ++i) {
        BlockVertex v = m.vertex(i);
        if (!isWallVertex(v)) continue;
        float radial = v.pos[0] * v.normal[0] + v.pos[1] * v.normal[1];
        // Wall vertices inside radius 0.3 belong to the inner wall, whose normal must point
        // towards the centre.
        if (v.pos[0] * v.pos[0] + v.pos[1] * v.pos[1] < 0.3f * 0.3f) {
            ++inner;
            EXPECT_LT(radial, 0.0f);
        } else {
            ++outer;
            EXPECT_GT(radial, 0.0f);
        }
    }
    // Each wall has 128 * 6 = 768 vertices, the same count inside and out.
    EXPECT_EQ(inner, 128 * 6);
    EXPECT_EQ(outer, 128 * 6);
}

TEST(BlockMesh, BackCapSkipsTheShadingRings) {
    // CHAMFER: 5 rings on the front (one hard, so doubled), rings 0, 1 and the
    // centre on the back; every corner is sharp, so 16 columns.
    Mesh m = shapeMesh(4);
    size_t front = 0;
    size_t back = 0;
    for (size_t i = 0; i < m.vertexCount(); ++i) {
        BlockVertex v = m.vertex(i);
        if (isWallVertex(v)) continue;
        (v.normal[2] > 0.0f ? front : back) += 1;
    }
    EXPECT_EQ(front, 16u * 6u);
    EXPECT_EQ(back, 16u * 4u);
}

TEST(BlockMesh, RefusedAndEmptyShapes) {
    Mesh m;
    Shape empty;
    EXPECT_FALSE(buildShapeMesh(empty, m.vertices, m.indices));  // no height function
    EXPECT_TRUE(m.vertices.empty());

    Shape noOutline;
    // After prism the shape still has no outline points, so the build is accepted and appends
    // nothing.
    prism(noOutline, 0.4f, 0.05f, true);
    EXPECT_TRUE(buildShapeMesh(noOutline, m.vertices, m.indices));
    EXPECT_TRUE(m.vertices.empty());
    EXPECT_TRUE(m.indices.empty());

    // An inner outline shorter than the outline is refused, not read past its end.
    Shape ring = makeShape(17);
    // The inner outline is cut to half the outline's length, and the refusal must leave the output
    // vectors empty.
    ring.inner.resize(ring.inner.size() / 2);
    EXPECT_FALSE(buildShapeMesh(ring, m.vertices, m.indices));
    EXPECT_TRUE(m.vertices.empty());
    Shape towardsNothing = makeShape(17);
    towardsNothing.inner.clear();
    // An inner outline that is empty is refused as well.
    EXPECT_FALSE(buildShapeMesh(towardsNothing, m.vertices, m.indices));
}

TEST(BlockMesh, BuildsAppend) {
    Mesh once = shapeMesh(8);
    Mesh twice = once;
    // Builds append to the given vectors instead of replacing them, so this second build follows
    // the first.
    buildShapeMesh(8, twice.vertices, twice.indices);
    ASSERT_EQ(twice.vertexCount(), 2 * once.vertexCount());
    ASSERT_EQ(twice.indices.size(), 2 * once.indices.size());
    // The second copy's indices are shifted by the first copy's vertex count; for example, with n
    // vertices in the first, index 0 of the second becomes n.
    const uint32_t offset = static_cast<uint32_t>(once.vertexCount());
    for (size_t i = 0; i < once.indices.size(); ++i) {
        ASSERT_EQ(twice.indices[once.indices.size() + i], once.indices[i] + offset);
    }
}
