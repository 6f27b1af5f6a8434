/*
 * Builds the triangle meshes that blocks are drawn with and loads them into GL buffers. A block is
 * either a cube, flat or rounded toward a superellipsoid, or a Shape whose outline is turned into
 * front and back caps and side walls. The caps take their heights from the Shape's height
 * functions over nested rings of the outline. buildBlockMesh chooses the mesh and falls back to
 * the rounded cube when a Shape cannot be built. Each vertex is ten floats: position, normal and
 * four extra values, which are two texture coordinates, an edge value in 0..1 and 1. pushVertex
 * and pushTriangle fill flat vertex and index arrays, which are then uploaded with per-vertex and
 * per-instance attributes.
 */
#include "renderer/block_mesh.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

#include "renderer/block_shapes.h"
#include "renderer/renderer.h"

namespace {

struct V3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot3(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross3(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Returns `fallback` instead of dividing by a length of 1e-8 or less, so a degenerate direction
// never yields NaN.
V3 normalizeOr(V3 v, V3 fallback) {
    float l = std::sqrt(dot3(v, v));
    return l <= 1e-8f ? fallback : v * (1.0f / l);
}

// Despite its name this is the length, not the squared length.
float length2(Vec2 v) { return std::sqrt(dot(v, v)); }
Vec2 unit2(Vec2 v) {
    float l = length2(v);
    return l <= 1e-9f ? Vec2{} : v * (1.0f / l);
}

// Assumes BLOCK_VERTEX_FLOATS equals the ten floats that pushVertex appends; otherwise the
// returned indices would point at the wrong vertices.
uint32_t vertexCount(const std::vector<float>& vertices) {
    return static_cast<uint32_t>(vertices.size() / BLOCK_VERTEX_FLOATS);
}

uint32_t pushVertex(std::vector<float>& vertices, V3 pos, V3 normal, float e0, float e1, float e2,
                    float e3) {
    uint32_t index = vertexCount(vertices);
    vertices.insert(vertices.end(),
                    {pos.x, pos.y, pos.z, normal.x, normal.y, normal.z, e0, e1, e2, e3});
    return index;
}

V3 positionOf(const std::vector<float>& vertices, uint32_t i) {
    const float* v = &vertices[static_cast<size_t>(i) * BLOCK_VERTEX_FLOATS];
    return {v[0], v[1], v[2]};
}

V3 normalOf(const std::vector<float>& vertices, uint32_t i) {
    const float* v = &vertices[static_cast<size_t>(i) * BLOCK_VERTEX_FLOATS + 3];
    return {v[0], v[1], v[2]};
}

// Appends (a, b, c) turned to face the same way as its vertex normals; drops a
// triangle of (near) zero area.
void pushTriangle(const std::vector<float>& vertices, std::vector<uint32_t>& indices, uint32_t a,
                  uint32_t b, uint32_t c) {
    V3 pa = positionOf(vertices, a);
    V3 n = cross3(positionOf(vertices, b) - pa, positionOf(vertices, c) - pa);
    // The squared cross product is four times the squared area, so this drops triangles whose area
    // is below about 5e-8.
    if (dot3(n, n) < 1e-14f) return;
    V3 normals = normalOf(vertices, a) + normalOf(vertices, b) + normalOf(vertices, c);
    if (dot3(n, normals) >= 0.0f) {
        indices.insert(indices.end(), {a, b, c});
    } else {
        indices.insert(indices.end(), {a, c, b});
    }
}

// The cubic 3f² − 2f³. It is used only on values already clamped to 0..1.
float smoothstep01(float f) { return f * f * (3.0f - 2.0f * f); }

// Builds the caps and walls of one Shape; see buildShapeMesh.
class ShapeMesher {
public:
    ShapeMesher(const Shape& shape, std::vector<float>& vertices, std::vector<uint32_t>& indices)
        : shape_(shape), vertices_(vertices), indices_(indices) {}

    void build() {
        const std::vector<Vec2>& outline = shape_.outline;
        const size_t m = outline.size();
        if (m == 0) return;

        // Outward edge normals, inward miters and sharp corners.
        std::vector<Vec2> normals(m);
        for (size_t i = 0; i < m; ++i) {
            Vec2 e = outline[(i + 1) % m] - outline[i];
            float l = length2(e);
            // The right-hand normal (e.y, −e.x) of each edge, or zero for an edge shorter than
            // 1e-9.
            normals[i] = l > 1e-9f ? Vec2{e.y / l, -e.x / l} : Vec2{};
        }
        std::vector<Vec2> miter(m);
        std::vector<bool> sharp(m);
        for (size_t i = 0; i < m; ++i) {
            Vec2 a = normals[(i + m - 1) % m];
            Vec2 b = normals[i];
            float c = dot(a, b);
            // For unit normals a and b with dot product c, (a + b)/(1 + c) has a projection of 1
            // on both, so offsetting a point by miter × v moves both of its edges inward by v. For
            // a square corner (c = 0) the miter is −(a + b), with length √2. The 0.001 floor caps
            // the length near a hairpin turn, where c is close to −1.
            miter[i] = (a + b) * (-1.0f / std::max(1.0f + c, 0.001f));
            // A corner is sharp when its normals turn by more than 30° (cos 30° ≈ 0.866).
            sharp[i] = c < 0.8660254f;
        }

        // Rings: the outline, then one per layer.
        rings_.assign(1, outline);
        ringHard_.assign(1, false);
        std::vector<Vec2> base = outline;
        for (const ShapeLayer& layer : shape_.layers) {
            std::vector<Vec2> ring(m);
            for (size_t i = 0; i < m; ++i) {
                switch (layer.kind) {
                case 0: ring[i] = outline[i] + miter[i] * layer.value; break;
                case 1: ring[i] = base[i] * layer.value; break;
                case 2: ring[i] = unit2(outline[i]) * layer.value; break;
                default:
                    // Written so that value 1 lands exactly on the inner outline,
                    // where the inner wall starts.
                    ring[i] = outline[i] * (1.0f - layer.value) + shape_.inner[i] * layer.value;
                    break;
                }
            }
            // Only kind-0 insets become the new base, so a later kind-1 layer scales the last
            // inset ring, or the outline if there is none.
            if (layer.kind == 0) base = ring;
            rings_.push_back(std::move(ring));
            ringHard_.push_back(layer.hard);
        }

        // Distance of every ring point to the nearest edge, and the depth that
        // normalises the edge values.
        depth_ = shape_.minDepth;
        // Every ring point's distance to the shape. depth_ becomes the largest of these and
        // minDepth, so each edge value e = d / depth_ stays within 0..1.
        ringDistance_.assign(rings_.size(), std::vector<float>(m));
        for (size_t r = 0; r < rings_.size(); ++r) {
            for (size_t i = 0; i < m; ++i) {
                float d = distanceToShape(shape_, rings_[r][i].x, rings_[r][i].y);
                ringDistance_[r][i] = d;
                depth_ = std::max(depth_, d);
            }
        }
        depth_ = std::max(depth_, 1e-6f);

        // When there is no inner outline, only the outer edges are added.
        for (const std::vector<Vec2>* polygon : {&outline, &shape_.inner}) {
            const size_t n = polygon->size();
            for (size_t i = 0; i < n; ++i) edges_.push_back({(*polygon)[i], (*polygon)[(i + 1) % n]});
        }
        edgeDistance_.resize(edges_.size());

        // Columns: one per smooth point, two per sharp corner (one per edge).
        columns_.clear();
        for (size_t i = 0; i < m; ++i) {
            if (sharp[i]) {
                columns_.push_back({i, -1});
                columns_.push_back({i, 1});
            } else {
                columns_.push_back({i, 0});
            }
        }

        buildCap(1.0f);
        buildCap(-1.0f);

        buildSideBand(outline, normals, sharp);
        if (!shape_.inner.empty()) {
            const std::vector<Vec2>& inner = shape_.inner;
            const size_t n = inner.size();
            std::vector<Vec2> innerNormals(n);
            for (size_t i = 0; i < n; ++i) {
                Vec2 e = inner[(i + 1) % n] - inner[i];
                float l = length2(e);
                innerNormals[i] = l > 1e-9f ? Vec2{-e.y / l, e.x / l} : Vec2{};
            }
            // The inner wall is always treated as smooth, and its normals point the opposite way
            // from the outer ones.
            buildSideBand(inner, innerNormals, std::vector<bool>(n, false));
        }
    }

private:
    // distanceToShape at four samples within 1e-4 of s. The samples can only be
    // nearest to an edge that is within 2e-4 of the nearest one at s, so only
    // those edges are measured again: the same values at a quarter of the cost.
    void sampleDistances(Vec2 s, const Vec2 (&samples)[4], float (&out)[4]) {
        float nearest = 1e30f;
        for (size_t k = 0; k < edges_.size(); ++k) {
            edgeDistance_[k] = segmentDistanceSquared(edges_[k].a, edges_[k].b, s.x, s.y);
            nearest = std::min(nearest, edgeDistance_[k]);
        }
        // A sample lies 1e-4 from s, so no edge further than the nearest distance plus 2e-4 can
        // win. The reach goes a little past that bound. The distances are squared, so the limit is
        // squared too.
        float reach = std::sqrt(nearest) + 2.5e-4f;
        float limit = reach * reach;
        float best[4] = {1e30f, 1e30f, 1e30f, 1e30f};
        for (size_t k = 0; k < edges_.size(); ++k) {
            if (edgeDistance_[k] > limit) continue;
            for (int q = 0; q < 4; ++q) {
                best[q] = std::min(best[q], segmentDistanceSquared(edges_[k].a, edges_[k].b,
                                                                    samples[q].x, samples[q].y));
            }
        }
        for (int q = 0; q < 4; ++q) out[q] = std::sqrt(best[q]);
    }

    struct Edge {
        Vec2 a;
        Vec2 b;
    };

    struct Column {
        size_t point;
        // The index of a point in the outline and in every ring.
        int side;  // 0 smooth; -1 / +1 the column of the edge before / after a sharp corner
    };

    // One cap vertex: position (p, z), the normal of the cap's height field at
    // the slope point s, from central differences 1e-4 to either side.
    uint32_t addCapVertex(Vec2 s, Vec2 p, float z, float e, float sign) {
        const Vec2 samples[4] = {{s.x + 1e-4f, s.y}, {s.x - 1e-4f, s.y}, {s.x, s.y + 1e-4f},
                                 {s.x, s.y - 1e-4f}};
        float d[4];
        sampleDistances(s, samples, d);
        // The back cap uses the back function only when one exists, matching the heights in
        // buildCap.
        const HeightFunction& h = sign < 0.0f && shape_.back ? shape_.back : shape_.front;
        float gx = (h(samples[0].x, samples[0].y, d[0]) - h(samples[1].x, samples[1].y, d[1])) / 2e-4f;
        float gy = (h(samples[2].x, samples[2].y, d[2]) - h(samples[3].x, samples[3].y, d[3])) / 2e-4f;
        float l = std::sqrt(gx * gx + gy * gy + 1.0f);
        // Both caps use this formula. The front surface z = h has normal (−hx, −hy, 1), and the
        // back surface z = −h has outward normal (−hx, −hy, −1), which is the same formula with
        // sign −1. l is always at least 1.
        V3 normal = l <= 1e-8f ? V3{0.0f, 0.0f, sign} : V3{-gx / l, -gy / l, sign / l};
        return pushVertex(vertices_, {p.x, p.y, z}, normal, 2.0f * p.x, 2.0f * p.y, e, 1.0f);
    }

    void buildCap(float sign) {
        const std::vector<Vec2>& outline = shape_.outline;
        const size_t m = outline.size();
        const size_t last = rings_.size() - 1;
        const bool back = sign < 0.0f;

        std::vector<size_t> used;
        for (size_t r = 0; r <= last; ++r) {
            // With backRingCount set, the back cap keeps only its first backRingCount rings plus
            // the last ring, which gives it fewer, larger bands.
            if (!back || shape_.backRingCount == 0 ||
                r < static_cast<size_t>(shape_.backRingCount) || r == last) {
                used.push_back(r);
            }
        }

        const size_t columns = columns_.size();
        std::vector<uint32_t> innerSide(used.size() * columns);
        std::vector<uint32_t> outerSide(used.size() * columns);
        for (size_t u = 0; u < used.size(); ++u) {
            const size_t r = used[u];
            for (size_t c = 0; c < columns; ++c) {
                const size_t i = columns_[c].point;
                const int side = columns_[c].side;
                Vec2 p = rings_[r][i];
                float d = ringDistance_[r][i];
                // When there is no back function, the back cap mirrors the front heights.
                float height = back && shape_.back ? shape_.back(p.x, p.y, d)
                               : shape_.front       ? shape_.front(p.x, p.y, d)
                                                    : 0.0f;
                float z = sign * height;
                float e = std::min(d / depth_, 1.0f);
                // v points from the ring point toward the origin, so +v samples inward and −v
                // samples outward.
                Vec2 v = unit2(p * -1.0f);
                Vec2 shift{};
                if (side != 0) {
                    // The slope point moves 0.001 along this column's own edge, so the normal is
                    // that edge's side of the sharp corner.
                    size_t neighbour = side < 0 ? (i + m - 1) % m : (i + 1) % m;
                    Vec2 toward = outline[neighbour] - outline[i];
                    shift = unit2(toward) * 0.001f;
                }

                uint32_t outer;
                uint32_t inner;
                if (r == 0) {
                    // The rim's slope is sampled just inside the outline.
                    outer = inner = addCapVertex(p + v * 0.0004f + shift, p, z, e, sign);
                } else if (r == last && !shape_.inner.empty()) {
                    // With a hole, the last ring lies on the inner outline, and its slope is
                    // sampled away from the origin, inside the solid.
                    outer = inner = addCapVertex(p - v * 0.0004f + shift, p, z, e, sign);
                } else if (r == last && shape_.apexNormals) {
                    // At an apex the slope is sampled near the centre along the column's direction
                    // instead of at the apex point itself.
                    outer = inner = addCapVertex(outline[i] * 0.02f + shift, p, z, e, sign);
                } else if (ringHard_[r]) {
                    // A hard ring has two vertices at the same position with normals from either
                    // side of it. Its outer vertex closes the band toward the rim, and its inner
                    // vertex opens the band toward the centre.
                    outer = addCapVertex(p - v * 0.0004f + shift, p, z, e, sign);
                    inner = addCapVertex(p + v * 0.0004f + shift, p, z, e, sign);
                } else {
                    outer = inner = addCapVertex(p + shift, p, z, e, sign);
                }
                innerSide[u * columns + c] = inner;
                outerSide[u * columns + c] = outer;
            }
        }

        // Each band joins ring u, through its inner-side vertices, to ring u + 1, through its
        // outer-side vertices, and wraps from the last column back to the first.
        for (size_t u = 0; u + 1 < used.size(); ++u) {
            for (size_t c = 0; c < columns; ++c) {
                size_t next = (c + 1) % columns;
                uint32_t i1 = innerSide[u * columns + c];
                uint32_t i2 = innerSide[u * columns + next];
                uint32_t o2 = outerSide[(u + 1) * columns + next];
                uint32_t o1 = outerSide[(u + 1) * columns + c];
                pushTriangle(vertices_, indices_, i1, i2, o2);
                pushTriangle(vertices_, indices_, i1, o2, o1);
            }
        }
    }

    // The wall of one closed outline from the front rim (z = h) through the
    // middle to the back rim (z = -h); edges whose both ends have no height
    // get none.
    void buildSideBand(const std::vector<Vec2>& points, const std::vector<Vec2>& normals,
                       const std::vector<bool>& sharp) {
        const size_t n = points.size();
        float perimeter = 0.0f;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            Vec2 pi = points[i];
            Vec2 pj = points[j];
            float hi = shape_.front(pi.x, pi.y, distanceToShape(shape_, pi.x, pi.y));
            float hj = shape_.front(pj.x, pj.y, distanceToShape(shape_, pj.x, pj.y));
            float length = length2(pj - pi);
            // An edge with no height at either end gets no wall, but its length still counts, so
            // the texture coordinate along the wall stays continuous.
            if (hi < 1e-4f && hj < 1e-4f) {
                perimeter += length;
                continue;
            }
            uint32_t ends[2][3];
            for (int end = 0; end < 2; ++end) {
                const size_t point = end == 0 ? i : j;
                Vec2 p = points[point];
                // A sharp end uses this edge's normal. A smooth end averages the normals of the
                // edges on either side of it.
                Vec2 normal = normals[i];
                if (!sharp[point]) normal = unit2(normals[(point + n - 1) % n] + normals[point]);
                float h = end == 0 ? hi : hj;
                float walked = end == 0 ? perimeter : perimeter + length;
                // Three heights: k = 0, 1, 2 give z = h, 0 and −h. Only the middle vertex carries
                // an edge value, and both rims get 0. The wall mirrors the front height even when
                // a back function exists.
                for (int k = 0; k < 3; ++k) {
                    float z = h * static_cast<float>(1 - k);
                    float e = k == 1 ? std::min(h / depth_, 1.0f) : 0.0f;
                    ends[end][k] = pushVertex(vertices_, {p.x, p.y, z}, {normal.x, normal.y, 0.0f},
                                              2.0f * walked, 2.0f * z, e, 1.0f);
                }
            }
            // Two quads, rim to middle and middle to rim. Each edge has its own vertices, so walls
            // share no vertices with each other or with the caps.
            for (int k = 0; k < 2; ++k) {
                pushTriangle(vertices_, indices_, ends[0][k], ends[1][k], ends[1][k + 1]);
                pushTriangle(vertices_, indices_, ends[0][k], ends[1][k + 1], ends[0][k + 1]);
            }
            perimeter += length;
        }
    }

    const Shape& shape_;
    std::vector<float>& vertices_;
    std::vector<uint32_t>& indices_;
    // Ring 0 is the outline, followed by one ring per layer. Each ring is indexed by outline
    // point.
    std::vector<std::vector<Vec2>> rings_;
    std::vector<bool> ringHard_;
    std::vector<std::vector<float>> ringDistance_;
    std::vector<Column> columns_;
    std::vector<Edge> edges_;  // of the outline and the inner outline
    // Scratch space for sampleDistances: the squared distance from the current slope point to each
    // edge.
    std::vector<float> edgeDistance_;
    float depth_ = 1.0f;
};

// Attributes of a BlockVertex: position, normal, edge values.
constexpr int VERTEX_FLOATS[3] = {3, 3, 4};
// Byte offsets of 0, 3 and 6 floats.
constexpr size_t VERTEX_OFFSETS[3] = {0, 12, 24};
// Byte layout of a block instance: position, scale, colour, parameters.
constexpr GLsizei INSTANCE_STRIDE = 56;
constexpr int INSTANCE_FLOATS[4] = {3, 3, 4, 4};
constexpr size_t INSTANCE_OFFSETS[4] = {0, 12, 24, 40};

} // namespace

void buildCubeMesh(bool flat, float exponent, std::vector<float>& vertices,
                   std::vector<uint32_t>& indices) {
    const int n = flat ? 1 : ROUNDED_CUBE_CELLS;
    const float p = exponent;
    // Pulls the normals back toward the face normal as the cube becomes boxier. p ≤ 8 gives 0 and
    // p ≥ 24 gives 0.8. For p = 16: (16 − 8)/16 = 0.5, smoothstep gives 0.5, so bend = 0.4.
    const float bend = 0.8f * smoothstep01(std::clamp((p - 8.0f) / 16.0f, 0.0f, 1.0f));
    const V3 faceNormals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const V3 fallback{0.0f, 0.0f, 1.0f};

    for (const V3& N : faceNormals) {
        // U is never parallel to N: faces on the y axis take x, all others take y. T = N × U
        // completes the face frame.
        const V3 U = std::fabs(N.y) > 0.5f ? V3{1, 0, 0} : V3{0, 1, 0};
        const V3 T = cross3(N, U);
        const uint32_t first = vertexCount(vertices);
        for (int k = 0; k <= n; ++k) {
            for (int j = 0; j <= n; ++j) {
                float a = 2.0f * static_cast<float>(k) / static_cast<float>(n) - 1.0f;
                float b = 2.0f * static_cast<float>(j) / static_cast<float>(n) - 1.0f;
                V3 q = N + T * a + U * b;
                if (flat) {
                    // The flat cube spans −0.5..0.5. Its vertices carry the face coordinates (b,
                    // a) and edge values of zero.
                    pushVertex(vertices, q * 0.5f, N, b, a, 0.0f, 0.0f);
                    continue;
                }
                V3 d = normalizeOr(q, fallback);
                // s is the p-norm of the direction d, so P = d / s satisfies |x|^p + |y|^p + |z|^p
                // = 1.
                float s = std::pow(std::pow(std::fabs(d.x), p) + std::pow(std::fabs(d.y), p) +
                                       std::pow(std::fabs(d.z), p),
                                   1.0f / p);
                V3 P = d * (1.0f / s);
                auto slope = [p](float c) {
                    float sign = static_cast<float>((c > 0.0f) - (c < 0.0f));
                    // This is the gradient of that surface, sign(c)·|c|^(p−1). The 1e-6 keeps the
                    // base of pow above zero.
                    return sign * std::pow(std::fabs(c) + 1e-6f, p - 1.0f);
                };
                V3 m = normalizeOr({slope(P.x), slope(P.y), slope(P.z)}, fallback);
                V3 normal = normalizeOr(m + (N - m) * bend, fallback);
                pushVertex(vertices, P * 0.5f, normal, b, a, 0.0f, 0.0f);
            }
        }
        for (int k = 0; k < n; ++k) {
            for (int j = 0; j < n; ++j) {
                uint32_t g = first + static_cast<uint32_t>(k * (n + 1) + j);
                uint32_t row = static_cast<uint32_t>(n + 1);
                // Two triangles per grid cell over the (n + 1) × (n + 1) vertices of the face.
                // Unlike shape meshes, these do not go through pushTriangle.
                indices.insert(indices.end(), {g, g + 1, g + row + 1, g, g + row + 1, g + row});
            }
        }
    }
}

bool buildShapeMesh(const Shape& shape, std::vector<float>& vertices,
                    std::vector<uint32_t>& indices) {
    // Returns false before anything is appended. A front height is needed, and an inner outline,
    // if present, must have at least as many points as the outline, because layers of kind 3 and
    // above read inner[i] for every outline point.
    if (!shape.front) return false;
    if (!shape.inner.empty() && shape.inner.size() < shape.outline.size()) return false;
    bool needsInner = std::any_of(shape.layers.begin(), shape.layers.end(),
                                  [](const ShapeLayer& l) { return l.kind == 3; });
    if (needsInner && shape.inner.size() < shape.outline.size()) return false;
    ShapeMesher(shape, vertices, indices).build();
    return true;
}

void buildShapeMesh(int shape, std::vector<float>& vertices, std::vector<uint32_t>& indices) {
    // The result is ignored, so a Shape that cannot be built appends nothing.
    buildShapeMesh(makeShape(shape), vertices, indices);
}

void buildBlockMesh(Renderer& renderer, BlockMesh& mesh, bool flat, int shape, float exponent) {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    // Shape 0 is the cube. Any other shape that cannot be built becomes the rounded cube with
    // `exponent`, even when `flat` is set.
    if (shape == 0 || !buildShapeMesh(makeShape(shape), vertices, indices)) {
        vertices.clear();
        indices.clear();
        buildCubeMesh(shape == 0 ? flat : false, exponent, vertices, indices);
    }

    // The GL objects are created once per mesh. Later calls refill the same buffers.
    if (mesh.vao == 0) {
        glGenVertexArrays(1, &mesh.vao);
        glGenBuffers(1, &mesh.vbo);
        glGenBuffers(1, &mesh.ibo);
    }
    glBindVertexArray(mesh.vao);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                 vertices.data(), GL_STATIC_DRAW);
    // The element buffer binding is stored in the VAO, so it is bound while the VAO is.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    for (GLuint k = 0; k < 3; ++k) {
        glEnableVertexAttribArray(k);
        glVertexAttribPointer(k, VERTEX_FLOATS[k], GL_FLOAT, GL_FALSE, sizeof(BlockVertex),
                              reinterpret_cast<const void*>(VERTEX_OFFSETS[k]));
    }
    // Instance attributes read from whichever buffer is bound when glVertexAttribPointer runs.
    // Binding instanceVbo here ties attributes 3–6 to it inside this VAO.
    glBindBuffer(GL_ARRAY_BUFFER, renderer.instanceVbo);
    for (GLuint k = 0; k < 4; ++k) {
        glEnableVertexAttribArray(3 + k);
        glVertexAttribPointer(3 + k, INSTANCE_FLOATS[k], GL_FLOAT, GL_FALSE, INSTANCE_STRIDE,
                              reinterpret_cast<const void*>(INSTANCE_OFFSETS[k]));
        // A divisor of 1 advances these attributes once per instance instead of once per vertex.
        glVertexAttribDivisor(3 + k, 1);
    }
    glBindVertexArray(0);
    // The number of indices to draw, which is a multiple of 3.
    mesh.count = static_cast<int32_t>(indices.size());
}
