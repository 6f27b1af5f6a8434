/*
 * Builds the 2D outlines and height profiles of the block shapes, and makeShape turns a shape
 * number into a Shape recipe. Outlines are computed as doubles by the helpers in the anonymous
 * namespace (polygons, circles, subdivision, corner fillets, hulls, mirroring) and rounded to
 * floats once, either by the public wrappers or inside a recipe. A recipe fills the outline (and
 * for the ring an inner outline), a front and optional back height function of (x, y, d), and an
 * ordered list of layers. The inset and scale helpers append layers in call order, so prismShape
 * and the dome read backRingCount after the bevel layers and before the scale layers.
 * shapeHeightAt evaluates a profile at d, the distance that distanceToShape measures to the
 * nearest outline edge.
 */
#include "renderer/block_shapes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double PI = 3.14159265358979323846;

// Outlines are built in double precision and rounded once at the end, so that
// terms like cos(pi / 2) leave no near-duplicate neighbours behind.
struct P2 {
    double x = 0.0;
    double y = 0.0;
};

P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.y + b.y}; }
P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
P2 operator*(P2 a, double k) { return {a.x * k, a.y * k}; }
double dot(P2 a, P2 b) { return a.x * b.x + a.y * b.y; }
double cross(P2 a, P2 b) { return a.x * b.y - a.y * b.x; }
double length(P2 a) { return std::sqrt(dot(a, a)); }
// Vectors no longer than 1e-9 become the zero vector instead of being divided by a near-zero
// length; filletD relies on this when u + w cancels.
P2 unit(P2 a) {
    double l = length(a);
    return l <= 1e-9 ? P2{} : a * (1.0 / l);
}

using Outline = std::vector<P2>;

Outline toDouble(const std::vector<Vec2>& points) {
    Outline out;
    out.reserve(points.size());
    for (Vec2 p : points) out.push_back({p.x, p.y});
    return out;
}

std::vector<Vec2> toFloat(const Outline& points) {
    std::vector<Vec2> out;
    out.reserve(points.size());
    for (P2 p : points) out.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
    return out;
}

// Places n points counter-clockwise starting at angle phase; for example n = 4, radius 1, phase 0
// gives about (1,0), (0,1), (-1,0), (0,-1). n <= 0 gives an empty outline.
Outline regularPolygonD(int n, double radius, double phase) {
    Outline out;
    for (int i = 0; i < n; ++i) {
        double a = 2.0 * PI * i / n + phase;
        out.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return out;
}

Outline circleD(int n, double cx, double cy, double r) {
    Outline out;
    for (int i = 0; i < n; ++i) {
        double a = 2.0 * PI * i / n;
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return out;
}

// Each of 128 directions (c, s) is divided by its p-norm k, so every point satisfies |x/r|^p +
// |y/r|^p = 1. Exponent 2 gives k = 1, a circle; with exponent 4 at 45 degrees, k = 0.5^0.25,
// about 0.841, so the corner point lands at about (0.841r, 0.841r).
Outline superellipseD(double radius, double exponent) {
    Outline out;
    for (int i = 0; i < 128; ++i) {
        double a = 2.0 * PI * i / 128;
        double c = std::cos(a);
        double s = std::sin(a);
        double k = std::pow(std::pow(std::fabs(c), exponent) + std::pow(std::fabs(s), exponent),
                            1.0 / exponent);
        out.push_back({radius * c / k, radius * s / k});
    }
    return out;
}

Outline subdivideD(const Outline& points, double maxLength) {
    Outline out;
    size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        P2 p = points[i];
        P2 q = points[(i + 1) % n];
        int parts = static_cast<int>(std::ceil(length(q - p) / maxLength));
        if (parts < 2) parts = 1;
        for (int j = 0; j < parts; ++j) out.push_back(p + (q - p) * (static_cast<double>(j) / parts));
    }
    return out;
}

// A corner whose radius is missing or not positive is kept as it is. Otherwise u and w point
// towards the neighbours and h is half the corner angle. The tangent points lie t = r / tan(h)
// along each edge, and the arc centre lies r / sin(h) along the bisector. For a square corner, h =
// 45 degrees, so t = r and the centre sits r * sqrt(2) from the corner. The corner becomes
// segments + 1 points that rotate s towards e through the signed sweep, which also handles concave
// corners.
Outline filletD(const Outline& points, const std::vector<float>& radii, int segments) {
    Outline out;
    size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        P2 corner = points[i];
        double r = i < radii.size() ? radii[i] : 0.0;
        if (r <= 0.0 || segments < 1) {
            out.push_back(corner);
            continue;
        }
        P2 u = unit(points[(i + n - 1) % n] - corner);
        P2 w = unit(points[(i + 1) % n] - corner);
        double h = std::acos(std::clamp(dot(u, w), -1.0, 1.0)) / 2.0;
        double t = r / std::tan(h);
        P2 c = corner + unit(u + w) * (r / std::sin(h));
        P2 s = corner + u * t - c;
        P2 e = corner + w * t - c;
        double sweep = std::atan2(cross(s, e), dot(s, e));
        for (int j = 0; j <= segments; ++j) {
            double a = sweep * j / segments;
            double ca = std::cos(a);
            double sa = std::sin(a);
            out.push_back(c + P2{s.x * ca - s.y * sa, s.x * sa + s.y * ca});
        }
    }
    return out;
}

Outline filletAllD(const Outline& points, double radius, int segments) {
    return filletD(points, std::vector<float>(points.size(), static_cast<float>(radius)),
                   segments);
}

// Monotone chain: sorting by x, then y, gives the lower hull left to right, and the reverse pass
// gives the upper hull. Turns at or below 1e-9 are popped, so collinear points are dropped and the
// result runs counter-clockwise from the lowest of the leftmost points. With fewer than 3 points
// the sorted input is returned.
Outline convexHullD(Outline points) {
    std::sort(points.begin(), points.end(),
              [](P2 a, P2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (points.size() < 3) return points;
    Outline hull;
    auto turn = [&hull](P2 next) {
        P2 a = hull[hull.size() - 2];
        return cross(hull.back() - a, next - a);
    };
    for (P2 p : points) {
        while (hull.size() >= 2 && turn(p) <= 1e-9) hull.pop_back();
        hull.push_back(p);
    }
    // Stops the upper pass from popping back into the finished lower hull.
    size_t lower = hull.size() + 1;
    for (size_t i = points.size() - 1; i-- > 0;) {
        while (hull.size() >= lower && turn(points[i]) <= 1e-9) hull.pop_back();
        hull.push_back(points[i]);
    }
    // The reverse pass ends by pushing points[0] again, which already opens the hull.
    hull.pop_back();
    return hull;
}

Outline join(std::initializer_list<Outline> parts) {
    Outline out;
    for (const Outline& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Counter-clockwise unit square, starting at the bottom-right corner.
Outline square() { return {{0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}, {-0.5, -0.5}}; }

// The right half of a counter-clockwise hull, from its bottom crossing of x = 0
// up to its top crossing, mirrored onto the left. Points within 1e-9 of the
// axis are taken as on it, so no crossing doubles a hull point.
Outline mirrorRightHalf(Outline hull) {
    // Snapping near-axis points to x = 0 lets an axis point count as the right side, so the
    // crossing computed next coincides with it and emit drops the copy.
    for (P2& p : hull) {
        if (std::fabs(p.x) <= 1e-9) p.x = 0.0;
    }
    size_t n = hull.size();
    size_t first = n;
    // In a counter-clockwise hull, the edge that goes from x < 0 to x >= 0 is the bottom crossing.
    for (size_t i = 0; i < n; ++i) {
        if (hull[i].x < 0.0 && hull[(i + 1) % n].x >= 0.0) {
            first = i;
            break;
        }
    }
    if (first == n) return hull;  // not across the axis

    Outline half;
    auto emit = [&half](P2 p) {
        if (half.empty() || length(p - half.back()) > 1e-9) half.push_back(p);
    };
    auto crossing = [](P2 a, P2 b) {
        double t = (0.0 - a.x) / (b.x - a.x);
        return P2{0.0, a.y + (b.y - a.y) * t};
    };
    emit(crossing(hull[first], hull[(first + 1) % n]));
    // Walks the right side until the next point lies left of the axis, then emits the top crossing
    // and stops.
    for (size_t k = 1; k <= n; ++k) {
        P2 p = hull[(first + k) % n];
        P2 next = hull[(first + k + 1) % n];
        emit(p);
        if (next.x < 0.0) {
            emit(crossing(p, next));
            break;
        }
    }
    // Mirrors the interior points in reverse order, skipping the two axis points at each end; half
    // = [B, r1, r2, T] becomes B, r1, r2, T, -r2, -r1, which is still counter-clockwise.
    for (size_t i = half.size() - 1; i-- > 1;) half.push_back({-half[i].x, half[i].y});
    return half;
}

Outline starOutline() {
    Outline points;
    std::vector<float> radii;
    // Ten points alternate tips of radius 0.56 and inner corners of radius 0.25, starting straight
    // up at pi/2 and lowered by 0.053. Tips get 0.07 fillets and inner corners 0.05.
    for (int j = 0; j < 10; ++j) {
        double a = j * PI / 5.0 + PI / 2.0;
        double r = j % 2 == 0 ? 0.56 : 0.25;
        points.push_back({r * std::cos(a), r * std::sin(a) - 0.053});
        radii.push_back(j % 2 == 0 ? 0.07f : 0.05f);
    }
    return subdivideD(filletD(points, radii, 8), 0.06);
}

Outline flowerOutline() {
    Outline out;
    // For each of 120 directions, reach is the farthest hit along the ray among the 0.3 disc and
    // five petal circles of radius 0.215, centred 0.26 out at 72-degree steps from the top. p is
    // the projection of a petal centre and off its squared distance from the ray. A ray through a
    // petal centre gives p = 0.26, off = 0 and reach 0.475.
    for (int j = 0; j < 120; ++j) {
        double a = 2.0 * PI * j / 120 + PI / 2.0;
        P2 u{std::cos(a), std::sin(a)};
        double reach = 0.3;
        for (int k = 0; k < 5; ++k) {
            double b = PI / 2.0 + 2.0 * PI * k / 5;
            P2 c{0.26 * std::cos(b), 0.26 * std::sin(b)};
            double p = dot(u, c);
            double off = 0.26 * 0.26 - p * p;
            if (off < 0.215 * 0.215) reach = std::max(reach, p + std::sqrt(0.215 * 0.215 - off));
        }
        out.push_back(u * reach);
    }
    return out;
}

Outline shieldOutline() {
    Outline points = join({circleD(24, 0.39, 0.4, 0.07), circleD(24, -0.39, 0.4, 0.07),
                           circleD(24, 0.0, -0.43, 0.05)});
    // Side points follow x = 0.46(1 - t^1.7) while y = 0.12 - 0.58t stays above -0.4. That holds
    // up to i = 21 (y about -0.3875), so 22 mirrored pairs join the corner and tip circles before
    // the hull.
    for (int i = 0; i <= 24; ++i) {
        double t = i / 24.0;
        double y = 0.12 - 0.58 * t;
        if (!(y > -0.4)) break;
        double x = 0.46 * (1.0 - std::pow(t, 1.7));
        points.push_back({x, y});
        points.push_back({-x, y});
    }
    return subdivideD(convexHullD(points), 0.04);
}

Outline blobOutline() {
    Outline out;
    for (int j = 0; j < 120; ++j) {
        double a = 2.0 * PI * j / 120;
        // The three harmonics add at most 0.11 of the base, so r stays between about 0.392 and
        // 0.488, inside the half-unit block.
        double r = 0.44 * (1.0 + 0.05 * std::sin(2.0 * a + 0.7) + 0.04 * std::sin(3.0 * a + 2.1) +
                           0.02 * std::sin(5.0 * a + 0.4));
        out.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return out;
}

// The quarter circle of radius w rising from 0 at the edge to w at d >= w.
float roundedRim(float d, float w) {
    // With w = 0.1 and d = 0.05, k = 0.05 and the rim is sqrt(0.01 - 0.0025), about 0.087.
    float k = w - std::min(d, w);
    return std::sqrt(std::max(w * w - k * k, 0.0f));
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Inset layers use kind 0; addScaleLayers pushes kind 1.
void addInset(Shape& shape, float value, bool hard) { shape.layers.push_back({0, value, hard}); }

// The common prism recipe: outline, prism profile, bevel, cap scales and the
// back cap limited to the bevel rings.
Shape prismShape(const Outline& outline, float top, float bevel, bool rounded, float minDepth) {
    Shape shape;
    shape.outline = toFloat(outline);
    prism(shape, top, bevel, rounded);
    addBevelLayers(shape, rounded, 5, bevel);
    // The outline ring plus one ring per bevel layer: 6 for a rounded 5-step bevel, 2 for a flat
    // one. It must be read before the scale layers are added.
    shape.backRingCount = 1 + static_cast<int>(shape.layers.size());
    addScaleLayers(shape, {0.65f, 0.3f, 0.0f});
    shape.minDepth = minDepth;
    return shape;
}

} // namespace

std::vector<Vec2> regularPolygon(int n, float radius, float phase) {
    return toFloat(regularPolygonD(n, radius, phase));
}

std::vector<Vec2> circleOutline(int n, float cx, float cy, float r) {
    return toFloat(circleD(n, cx, cy, r));
}

std::vector<Vec2> superellipse(float radius, float exponent) {
    return toFloat(superellipseD(radius, exponent));
}

std::vector<Vec2> subdivideOutline(const std::vector<Vec2>& points, float maxLength) {
    return toFloat(subdivideD(toDouble(points), maxLength));
}

std::vector<Vec2> filletCorners(const std::vector<Vec2>& points, const std::vector<float>& radii,
                                int segments) {
    return toFloat(filletD(toDouble(points), radii, segments));
}

std::vector<Vec2> convexHull(const std::vector<Vec2>& points) {
    return toFloat(convexHullD(toDouble(points)));
}

// A flat bevel is a single hard inset at the full width. A rounded bevel gets soft insets at width
// * (i/steps)^2, crowded towards the edge; for steps 5 and width 0.06 these are 0.0024, 0.0096,
// 0.0216, 0.0384 and 0.06.
void addBevelLayers(Shape& shape, bool rounded, int steps, float width) {
    if (!rounded) {
        addInset(shape, width, true);
        return;
    }
    for (int i = 1; i <= steps; ++i) {
        float f = static_cast<float>(i) / static_cast<float>(steps);
        addInset(shape, width * f * f, false);
    }
}

void addScaleLayers(Shape& shape, std::initializer_list<float> values) {
    for (float v : values) shape.layers.push_back({1, v, false});
}

void prism(Shape& shape, float top, float bevel, bool rounded) {
    shape.front = [top, bevel, rounded](float, float, float d) {
        return prismProfile(top, bevel, rounded, d);
    };
    // With no back function, shapeHeightAt uses front for the back as well.
    shape.back = nullptr;
}

float prismProfile(float top, float bevel, bool rounded, float d) {
    // Starts at top - bevel on the edge and reaches the plateau top once d >= bevel. A flat bevel
    // ramps linearly: top 0.45, bevel 0.06, d 0.03 gives 0.42.
    return top - bevel + (rounded ? roundedRim(d, bevel) : std::min(d, bevel));
}

float pillowProfile(float x, float y, float) {
    // Ignores d; each axis falls off as sqrt(1 - |2x|^2.2), reaching zero at the square's sides,
    // so the height peaks at 0.32 in the centre.
    float fx = std::sqrt(std::max(1.0f - std::pow(std::fabs(2.0f * x), 2.2f), 0.0f));
    float fy = std::sqrt(std::max(1.0f - std::pow(std::fabs(2.0f * y), 2.2f), 0.0f));
    return 0.32f * fx * fy;
}

float domeProfile(float x, float y, float d) {
    // A 0.11 slab with a 0.04 rounded rim, plus an elliptical cap of radius 0.34 and height 0.24;
    // the centre reaches 0.39.
    float rho = std::sqrt(x * x + y * y) / 0.34f;
    float dome = rho < 1.0f ? 0.24f * std::sqrt(1.0f - rho * rho) : 0.0f;
    return 0.11f + roundedRim(d, 0.04f) + dome;
}

float rimSlabProfile(float, float, float d) { return 0.11f + roundedRim(d, 0.04f); }

float ringProfile(float, float, float d) { return 0.26f + roundedRim(d, 0.1f); }

// Rises linearly towards the centre; the unit square's centre has d = 0.5, which gives 0.46.
float pyramidProfile(float, float, float d) { return 0.06f + 0.8f * d; }

float blobProfile(float, float, float d) {
    // k falls from 1 at the edge to 0 at d >= 0.3, so the bulge adds up to 0.14 over the rim,
    // topping out at 0.38.
    float k = 1.0f - std::min(d / 0.3f, 1.0f);
    return 0.18f + roundedRim(d, 0.06f) + 0.14f * (1.0f - k * k);
}

float zigguratProfile(float, float, float d) {
    // Three 0.11 steps, each ramping over 0.09 from d = 0, 0.15 and 0.3, with a maximum of 0.39.
    return 0.06f + 0.11f * (clamp01(d / 0.09f) + clamp01((d - 0.15f) / 0.09f) +
                            clamp01((d - 0.3f) / 0.09f));
}

namespace {

// Squared distance from (x, y) to the nearest edge of a closed polygon, or best
// when that is nearer.
float nearestEdgeSquared(const std::vector<Vec2>& poly, float x, float y, float best) {
    size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        // The i + 1 == n wrap includes the closing edge. An empty polygon leaves best unchanged.
        best = std::min(best, segmentDistanceSquared(poly[i], poly[i + 1 == n ? 0 : i + 1], x, y));
    }
    return best;
}

} // namespace

float distanceToShape(const Shape& shape, float x, float y) {
    // With no edges at all, returns a large distance. Otherwise the distance is unsigned and
    // counts inner edges too, so the ring's hole also acts as an edge.
    if (shape.outline.empty() && shape.inner.empty()) return 1e9f;
    float best = nearestEdgeSquared(shape.outline, x, y, 1e30f);
    best = nearestEdgeSquared(shape.inner, x, y, best);
    return std::sqrt(best);
}

float shapeHeightAt(const Shape& shape, bool back, float x, float y) {
    float d = distanceToShape(shape, x, y);
    // A back request falls back to front when back is unset, and to 0 when neither is set.
    if (back && shape.back) return shape.back(x, y, d);
    if (shape.front) return shape.front(x, y, d);
    return 0.0f;
}

Shape makeShape(int value) {
    Shape shape;
    // Value 13, like any value without a case, reaches the default star.
    switch (value) {
    case 4:  // CHAMFER
        // Corners are cut 0.1 and the flat bevel is 0.1, so the edge sits at 0.4 and the plateau
        // at 0.5.
        return prismShape({{0.5, -0.4}, {0.5, 0.4}, {0.4, 0.5}, {-0.4, 0.5}, {-0.5, 0.4},
                           {-0.5, -0.4}, {-0.4, -0.5}, {0.4, -0.5}},
                          0.5f, 0.1f, false, 0.0f);
    case 5:  // PILLOW
        // Each unit side splits into 20 parts of 0.05, giving 80 points for the pillow's falloff.
        shape.outline = toFloat(subdivideD(square(), 0.05));
        shape.front = pillowProfile;
        for (float v : {0.002f, 0.006f, 0.012f, 0.02f, 0.03f}) addInset(shape, v, false);
        addScaleLayers(shape, {0.92f, 0.84f, 0.74f, 0.62f, 0.48f, 0.32f, 0.16f, 0.0f});
        return shape;
    case 6:  // TILE
        return prismShape(subdivideD(filletAllD(square(), 0.1, 6), 0.1), 0.11f, 0.05f, true,
                          0.0f);
    case 7:  // COIN
        return prismShape(regularPolygonD(72, 0.5, 0.0), 0.2f, 0.06f, true, 0.0f);
    case 8:  // OCTAGON: sides 0.5 from the centre
        return prismShape(regularPolygonD(8, 0.5 / std::cos(PI / 8.0), PI / 8.0), 0.45f, 0.06f,
                          false, 0.0f);
    case 9:  // HEX
        // Phase 30 degrees puts a vertex straight up and makes the sides vertical at x = +-0.476.
        return prismShape(regularPolygonD(6, 0.55, PI / 6.0), 0.45f, 0.06f, false, 0.0f);
    case 10:  // DIAMOND
        // The rotated square's tips reach 0.6 before the 0.07 fillets.
        return prismShape(filletAllD({{0.6, 0.0}, {0.0, 0.6}, {-0.6, 0.0}, {0.0, -0.6}}, 0.07, 6),
                          0.45f, 0.06f, false, 0.0f);
    case 11: {  // DOME
        shape.outline = toFloat(subdivideD(filletAllD(square(), 0.08, 6), 0.04));
        shape.front = domeProfile;
        shape.back = rimSlabProfile;
        addBevelLayers(shape, true, 4, 0.04f);
        // The back is limited to the outline ring and the 4 bevel rings, so this is 5.
        shape.backRingCount = 1 + static_cast<int>(shape.layers.size());
        addScaleLayers(shape, {0.9f});
        // Kind-2 layers run from 0.34, the dome radius in domeProfile, down to 0.
        shape.layers.push_back({2, 0.34f, true});
        for (float t : {0.004f, 0.016f, 0.04f, 0.08f, 0.14f, 0.22f, 0.32f, 0.45f, 0.6f, 0.78f,
                        1.0f}) {
            shape.layers.push_back({2, 0.34f * (1.0f - t), false});
        }
        return shape;
    }
    case 12:  // CROSS
        return prismShape(subdivideD(filletAllD({{0.5, -0.2}, {0.5, 0.2}, {0.2, 0.2}, {0.2, 0.5},
                                                 {-0.2, 0.5}, {-0.2, 0.2}, {-0.5, 0.2},
                                                 {-0.5, -0.2}, {-0.2, -0.2}, {-0.2, -0.5},
                                                 {0.2, -0.5}, {0.2, -0.2}},
                                                0.06, 6),
                                     0.06),
                          0.45f, 0.05f, true, 0.3f);
    case 14: {  // HEART
        Outline hull = convexHullD(join({circleD(96, 0.2, 0.12, 0.28), circleD(32, 0.0, -0.36, 0.08)}));
        // The big circle crosses x = 0 at about y = 0.316, below its 0.40 top, so mirroring the
        // right half leaves the notch of the heart.
        return prismShape(subdivideD(mirrorRightHalf(hull), 0.04), 0.42f, 0.05f, true, 0.3f);
    }
    case 15:  // DROP
        return prismShape(subdivideD(convexHullD(join({circleD(96, 0.0, -0.11, 0.37),
                                                       circleD(24, 0.0, 0.42, 0.06)})),
                                     0.04),
                          0.42f, 0.06f, true, 0.0f);
    case 16:  // FLOWER
        return prismShape(flowerOutline(), 0.42f, 0.04f, true, 0.3f);
    case 17:  // RING
        // Exponent 4 gives a squarish outer edge; the inner exponent-3 outline is the hole.
        shape.outline = toFloat(superellipseD(0.49, 4.0));
        shape.inner = toFloat(superellipseD(0.19, 3.0));
        shape.front = ringProfile;
        // The fourteen kind-3 values crowd towards both 0 and 1.
        for (float v : {0.01f, 0.04f, 0.09f, 0.16f, 0.25f, 0.36f, 0.5f, 0.64f, 0.75f, 0.84f, 0.91f,
                        0.96f, 0.99f, 1.0f}) {
            shape.layers.push_back({3, v, false});
        }
        shape.minDepth = 0.12f;
        return shape;
    case 18:  // PYRAMID
        shape.outline = toFloat(square());
        shape.front = pyramidProfile;
        // Soft insets every 0.1 up to 0.4, the last short of the centre's d = 0.5, then a single
        // scale layer at 0.
        for (float v : {0.1f, 0.2f, 0.3f, 0.4f}) addInset(shape, v, false);
        addScaleLayers(shape, {0.0f});
        shape.apexNormals = true;
        return shape;
    case 19:  // CAPSULE
        // The hull of two radius-0.3 circles at y = +-0.19 is a stadium 0.6 wide and 0.98 tall.
        return prismShape(subdivideD(convexHullD(join({circleD(64, 0.0, 0.19, 0.3),
                                                       circleD(64, 0.0, -0.19, 0.3)})),
                                     0.04),
                          0.42f, 0.13f, true, 0.0f);
    case 20:  // SHIELD
        return prismShape(shieldOutline(), 0.42f, 0.05f, true, 0.0f);
    case 21:  // BLOB
        shape.outline = toFloat(blobOutline());
        shape.front = blobProfile;
        // The bevel width matches blobProfile's 0.06 rim.
        addBevelLayers(shape, true, 5, 0.06f);
        addScaleLayers(shape, {0.85f, 0.7f, 0.55f, 0.4f, 0.25f, 0.1f, 0.0f});
        return shape;
    case 22:  // TRIANGLE
        return prismShape(subdivideD(filletAllD({{0.5, -0.43}, {0.0, 0.5}, {-0.5, -0.43}}, 0.1, 10),
                                     0.05),
                          0.42f, 0.05f, true, 0.0f);
    case 23:  // ZIGGURAT
        shape.outline = toFloat(square());
        shape.front = zigguratProfile;
        // The hard insets mark the start and end of each profile ramp (0-0.09, 0.15-0.24,
        // 0.3-0.39), and the soft 0.4 inset lies on the top step.
        for (float v : {0.09f, 0.15f, 0.24f, 0.3f, 0.39f}) addInset(shape, v, true);
        addInset(shape, 0.4f, false);
        addScaleLayers(shape, {0.0f});
        return shape;
    default:  // STAR, also for every value without a recipe
        return prismShape(starOutline(), 0.42f, 0.04f, true, 0.3f);
    }
}
