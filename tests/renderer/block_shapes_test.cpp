// Block shapes: outline primitives, recipes and height profiles.
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/block_shapes.h"

namespace {

// The inclusive range of values the sweep below passes to makeShape; the fallback test treats 3
// and 24, just outside it, as values without a recipe.
constexpr int FIRST_SHAPE = 4;
constexpr int LAST_SHAPE = 23;

// Shoelace formula over the closed outline: the modulo wraps the last vertex to the first, and the
// sum runs in double. A positive result means counter-clockwise with y up. For example, the unit
// square (0,0), (1,0), (1,1), (0,1) sums to 2 and returns 1.
float signedArea(const std::vector<Vec2>& p) {
    double area = 0.0;
    for (size_t i = 0; i < p.size(); ++i) {
        Vec2 a = p[i];
        Vec2 b = p[(i + 1) % p.size()];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return static_cast<float>(area / 2.0);
}

// Shortest edge, the closing edge from the last point back to the first included. An empty outline
// keeps the 1e9 start value.
float closestNeighbours(const std::vector<Vec2>& p) {
    float best = 1e9f;
    for (size_t i = 0; i < p.size(); ++i) {
        Vec2 d = p[(i + 1) % p.size()] - p[i];
        best = std::min(best, std::sqrt(dot(d, d)));
    }
    return best;
}

} // namespace

TEST(BlockShapes, EveryRecipeHasCounterClockwiseOutlinesWithoutDuplicatePoints) {
    for (int value = FIRST_SHAPE; value <= LAST_SHAPE; ++value) {
        SCOPED_TRACE(value);
        Shape s = makeShape(value);
        ASSERT_GE(s.outline.size(), 3u);
        // The area must be above 0.1 rather than above 0, so both a clockwise outline and one
        // collapsed to a sliver fail.
        EXPECT_GT(signedArea(s.outline), 0.1f);
        EXPECT_GT(closestNeighbours(s.outline), 1e-4f);
        EXPECT_TRUE(static_cast<bool>(s.front));
        for (Vec2 p : s.outline) {
            EXPECT_LE(std::fabs(p.x), 0.61f);
            EXPECT_LE(std::fabs(p.y), 0.61f);
        }
        // An inner outline is optional. When there is one, it must pair point for point with the
        // outer one and wind the same way.
        if (!s.inner.empty()) {
            EXPECT_EQ(s.inner.size(), s.outline.size());
            EXPECT_GT(signedArea(s.inner), 0.0f);
        }
        // Only a nonzero back ring count is bounded, and it can't exceed the number of layers.
        if (s.backRingCount != 0) {
            EXPECT_LE(s.backRingCount, static_cast<int>(s.layers.size()));
        }
    }
}

TEST(BlockShapes, ValuesWithoutARecipeGiveTheStar) {
    // Value 13 is the STAR recipe. Its outline is the reference that each value without a recipe
    // must reproduce exactly.
    const std::vector<Vec2> star = makeShape(13).outline;
    for (int value : {-1, 0, 3, 24, 99}) {
        SCOPED_TRACE(value);
        Shape s = makeShape(value);
        EXPECT_EQ(s.outline, star);
        EXPECT_EQ(s.layers.size(), makeShape(13).layers.size());
        EXPECT_EQ(s.minDepth, 0.3f);
    }
    // Guards against a comparison that would pass for any two shapes: a neighbouring recipe must
    // give a different outline.
    EXPECT_NE(makeShape(12).outline, star);
}

TEST(BlockShapes, RecipeFields) {
    Shape chamfer = makeShape(4);
    ASSERT_EQ(chamfer.layers.size(), 4u);  // one hard inset, three cap scales
    EXPECT_TRUE(chamfer.layers[0].hard);
    EXPECT_EQ(chamfer.backRingCount, 2);
    EXPECT_EQ(makeShape(6).backRingCount, 6);  // after a rounded bevel
    Shape dome = makeShape(11);
    EXPECT_EQ(dome.backRingCount, 5);
    EXPECT_TRUE(static_cast<bool>(dome.back));
    EXPECT_TRUE(makeShape(18).apexNormals);
    EXPECT_EQ(makeShape(17).minDepth, 0.12f);
}

TEST(BlockShapes, PrismProfile) {
    Shape s;
    prism(s, 0.5f, 0.1f, false);
    // These values trace a straight ramp of 0.4 + d for d below the bevel width 0.1, and a flat
    // top of 0.5 from there on. For example, d = 0.05 gives 0.45.
    EXPECT_NEAR(s.front(0, 0, 0.0f), 0.4f, 1e-6f);
    EXPECT_NEAR(s.front(0, 0, 0.05f), 0.45f, 1e-6f);
    EXPECT_NEAR(s.front(0, 0, 0.1f), 0.5f, 1e-6f);
    EXPECT_NEAR(s.front(0, 0, 0.3f), 0.5f, 1e-6f);
    // With the rounded flag, the ramp becomes 0.4 + sqrt(0.1^2 - (0.1 - d)^2), a quarter circle of
    // radius 0.1. So d = 0.05 gives 0.4 + sqrt(0.0075), and both ends still meet the straight
    // ramp.
    prism(s, 0.5f, 0.1f, true);
    EXPECT_NEAR(s.front(0, 0, 0.0f), 0.4f, 1e-6f);
    EXPECT_NEAR(s.front(0, 0, 0.05f), 0.4f + std::sqrt(0.01f - 0.0025f), 1e-6f);
    EXPECT_NEAR(s.front(0, 0, 0.1f), 0.5f, 1e-6f);
    EXPECT_NEAR(s.front(0, 0, 0.4f), 0.5f, 1e-6f);
}

TEST(BlockShapes, OtherProfiles) {
    struct Case {
        float d;
        float height;
    };
    // The ziggurat climbs in steps that stay flat between breaks: 0.06 at d = 0, 0.17 from 0.09 to
    // 0.15, 0.28 from 0.24 to 0.3, and 0.39 from 0.39 on. These breaks match ZIGGURAT's hard
    // insets in the layer test.
    for (Case c : {Case{0.0f, 0.06f}, Case{0.09f, 0.17f}, Case{0.12f, 0.17f}, Case{0.15f, 0.17f},
                   Case{0.24f, 0.28f}, Case{0.3f, 0.28f}, Case{0.39f, 0.39f}, Case{0.5f, 0.39f}}) {
        EXPECT_NEAR(zigguratProfile(0, 0, c.d), c.height, 1e-5f) << "d " << c.d;
    }
    EXPECT_NEAR(domeProfile(0, 0, 0.5f), 0.39f, 1e-6f);
    for (float d = 0.0f; d < 0.6f; d += 0.01f) EXPECT_LE(rimSlabProfile(0, 0, d), 0.15f + 1e-6f);
    EXPECT_NEAR(pillowProfile(0, 0, 0.5f), 0.32f, 1e-6f);
    // At depth 0, the pillow is zero all along the right edge x = 0.5 and the bottom edge y =
    // -0.5, sampled every 0.05.
    for (float t = -0.5f; t <= 0.5f; t += 0.05f) {
        EXPECT_EQ(pillowProfile(0.5f, t, 0), 0.0f);
        EXPECT_EQ(pillowProfile(t, -0.5f, 0), 0.0f);
    }
    EXPECT_NEAR(pyramidProfile(0, 0, 0.5f), 0.46f, 1e-6f);
    EXPECT_NEAR(ringProfile(0, 0, 0.0f), 0.26f, 1e-6f);
    EXPECT_NEAR(ringProfile(0, 0, 0.2f), 0.36f, 1e-6f);
    EXPECT_NEAR(blobProfile(0, 0, 0.3f), 0.38f, 1e-6f);
}

TEST(BlockShapes, HeightAtUsesTheBackOnlyWhenThereIsOne) {
    Shape chamfer = makeShape(4);
    // CHAMFER has no back profile, so asking for the back gives the front height. DOME has its own
    // back: 0.15, against 0.39 in front.
    EXPECT_EQ(shapeHeightAt(chamfer, true, 0, 0), shapeHeightAt(chamfer, false, 0, 0));
    EXPECT_NEAR(shapeHeightAt(chamfer, false, 0, 0), 0.5f, 1e-6f);
    Shape dome = makeShape(11);
    EXPECT_NEAR(shapeHeightAt(dome, false, 0, 0), 0.39f, 1e-6f);
    EXPECT_NEAR(shapeHeightAt(dome, true, 0, 0), 0.15f, 1e-6f);
    Shape empty;
    EXPECT_EQ(shapeHeightAt(empty, false, 0, 0), 0.0f);
    EXPECT_EQ(distanceToShape(empty, 0, 0), 1e9f);
}

TEST(BlockShapes, DistanceCountsTheInnerOutline) {
    Shape ring = makeShape(17);
    // At the centre, the nearest edge is the inner outline, 0.19 away. At x = 0.34 the distance is
    // 0.15, and at x = 0.49 it is zero.
    EXPECT_NEAR(distanceToShape(ring, 0.0f, 0.0f), 0.19f, 1e-3f);
    EXPECT_NEAR(distanceToShape(ring, 0.34f, 0.0f), 0.15f, 1e-3f);
    EXPECT_NEAR(distanceToShape(ring, 0.49f, 0.0f), 0.0f, 1e-6f);
}

TEST(BlockShapes, OctagonSidesLieHalfAUnitFromTheCentre) {
    std::vector<Vec2> o = makeShape(8).outline;
    ASSERT_EQ(o.size(), 8u);
    for (size_t i = 0; i < o.size(); ++i) {
        // Each edge midpoint lies 0.5 from the centre, so the octagon's apothem is 0.5.
        Vec2 mid = (o[i] + o[(i + 1) % o.size()]) * 0.5f;
        EXPECT_NEAR(std::sqrt(dot(mid, mid)), 0.5f, 1e-6f);
    }
    // The right side is vertical at x = 0.5.
    EXPECT_NEAR(o[7].x, 0.5f, 1e-6f);
    EXPECT_NEAR(o[0].x, 0.5f, 1e-6f);
}

TEST(BlockShapes, HeartIsSymmetricWithTwoAxisPoints) {
    std::vector<Vec2> heart = makeShape(14).outline;
    int onAxis = 0;
    for (Vec2 p : heart) {
        if (std::fabs(p.x) < 1e-6f) {
            ++onAxis;
            continue;
        }
        bool mirrored = false;
        // Searches the whole outline for a partner at (-x, y) within 1e-6.
        for (Vec2 q : heart) mirrored |= std::fabs(q.x + p.x) < 1e-6f && std::fabs(q.y - p.y) < 1e-6f;
        EXPECT_TRUE(mirrored) << p.x << ", " << p.y;
    }
    EXPECT_EQ(onAxis, 2);
    // The tip at the bottom, the cleft at the top.
    float lowest = 1.0f;
    for (Vec2 p : heart) lowest = std::min(lowest, p.y);
    EXPECT_NEAR(lowest, -0.44f, 1e-4f);
}

TEST(BlockShapes, OutlinePrimitives) {
    std::vector<Vec2> square = regularPolygon(4, 1.0f, 0.0f);
    ASSERT_EQ(square.size(), 4u);
    // Index 1 at y = 1 fits vertices on a radius-1 circle that start at angle 0 and run
    // counter-clockwise in quarter turns.
    EXPECT_NEAR(square[1].y, 1.0f, 1e-6f);
    EXPECT_NEAR(circleOutline(8, 1.0f, 2.0f, 0.5f)[0].x, 1.5f, 1e-6f);
    std::vector<Vec2> se = superellipse(0.5f, 4.0f);
    ASSERT_EQ(se.size(), 128u);
    EXPECT_NEAR(se[0].x, 0.5f, 1e-6f);
    // There are 128 points, so index 16 lies at pi / 4. On that ray x = y and 2x^4 = 0.5^4, so x =
    // 0.5 / 2^0.25, which equals the expected 0.5 cos(pi / 4) / 0.5^0.25.
    EXPECT_NEAR(se[16].x, 0.5f * std::cos(0.7853982f) / std::pow(0.5f, 0.25f), 1e-5f);

    // A zero-length edge gives its start point once; long edges split evenly.
    std::vector<Vec2> split = subdivideOutline({{0, 0}, {0, 0}, {1, 0}, {0, 1}}, 0.3f);
    // With a maximum step of 0.3, the zero edge yields its start once. Each other edge yields
    // ceil(length / 0.3) points from its start: 4 for each unit edge, the closing one included,
    // and 5 for the diagonal of about 1.414, giving 14 in all.
    EXPECT_EQ(split.size(), 1u + 4u + 4u + 5u);
    EXPECT_EQ(split[0], (Vec2{0, 0}));
    EXPECT_EQ(split[1], (Vec2{0, 0}));
    // The unit edge from (0, 0) to (1, 0) splits into steps of 0.25, and its first inner point is
    // split[2].
    EXPECT_NEAR(split[2].x, 0.25f, 1e-6f);

    // Interior and collinear points leave the hull, which runs counter-clockwise.
    std::vector<Vec2> hull =
        convexHull({{0, 0}, {0.5f, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}, {0.2f, 0.7f}});
    // Of the seven points, (0.5, 0) is collinear on the bottom edge, and (0.5, 0.5) and (0.2, 0.7)
    // lie inside. That leaves the unit square's four corners, area 1.
    ASSERT_EQ(hull.size(), 4u);
    EXPECT_GT(signedArea(hull), 0.99f);

    // A filleted corner becomes an arc tangent to both edges.
    std::vector<Vec2> rounded =
        filletCorners({{1, -1}, {1, 1}, {-1, 1}, {-1, -1}}, {0.0f, 0.25f, 0.0f, 0.0f}, 4);
    // Only the corner at (1, 1) gets a radius, 0.25. Its 4 segments give 5 arc points in place of
    // the corner, beside the 3 sharp corners.
    ASSERT_EQ(rounded.size(), 3u + 5u);
    EXPECT_NEAR(rounded[1].x, 1.0f, 1e-6f);
    EXPECT_NEAR(rounded[1].y, 0.75f, 1e-6f);
    EXPECT_NEAR(rounded[5].x, 0.75f, 1e-6f);
    EXPECT_NEAR(rounded[5].y, 1.0f, 1e-6f);
    // Points 1 to 5 all lie 0.25 from (0.75, 0.75), which is the corner inset by the radius from
    // both edges.
    for (int j = 1; j <= 5; ++j) {
        Vec2 d = rounded[j] - Vec2{0.75f, 0.75f};
        EXPECT_NEAR(std::sqrt(dot(d, d)), 0.25f, 1e-6f);
    }
    EXPECT_GT(signedArea(rounded), 0.0f);
}

TEST(BlockShapes, LayerOperations) {
    Shape s;
    // Five soft bevel steps of width 0.1 run as 0.1 (i / 5)^2: the first is 0.1 / 25 = 0.004 and
    // the last is the full 0.1.
    addBevelLayers(s, true, 5, 0.1f);
    ASSERT_EQ(s.layers.size(), 5u);
    EXPECT_NEAR(s.layers[0].value, 0.004f, 1e-7f);
    EXPECT_NEAR(s.layers[4].value, 0.1f, 1e-7f);
    EXPECT_FALSE(s.layers[4].hard);
    // With the flag off, the call appends a single hard kind-0 layer instead of five.
    addBevelLayers(s, false, 5, 0.06f);
    ASSERT_EQ(s.layers.size(), 6u);
    EXPECT_TRUE(s.layers[5].hard);
    EXPECT_EQ(s.layers[5].kind, 0);
    addScaleLayers(s, {0.65f, 0.3f, 0.0f});
    ASSERT_EQ(s.layers.size(), 9u);
    EXPECT_EQ(s.layers[8].kind, 1);
    EXPECT_EQ(s.layers[8].value, 0.0f);
}

// The ring layers of the recipes that build their own, as (kind, value,
// hard), in order from the outline inwards; DOME's bevel is 0.04 (i / 4)^2
// and its radials 0.34 (1 - t), worked out by hand.
TEST(BlockShapes, LayersOfTheOwnRecipes) {
    struct Layer {
        int kind;
        float value;
        bool hard;
    };
    struct Recipe {
        int shape;
        std::vector<Layer> layers;
    };
    // Each list runs from the outline inwards. DOME starts at 0.04 (1/4)^2 = 0.0025, and its
    // radials start hard at 0.34 and fall to 0.
    const Recipe recipes[] = {
        {5,  // PILLOW
         {{0, 0.002f, false}, {0, 0.006f, false}, {0, 0.012f, false}, {0, 0.02f, false}, {0, 0.03f, false},
          {1, 0.92f, false}, {1, 0.84f, false}, {1, 0.74f, false}, {1, 0.62f, false}, {1, 0.48f, false},
          {1, 0.32f, false}, {1, 0.16f, false}, {1, 0.0f, false}}},
        {17,  // RING
         {{3, 0.01f, false}, {3, 0.04f, false}, {3, 0.09f, false}, {3, 0.16f, false}, {3, 0.25f, false},
          {3, 0.36f, false}, {3, 0.5f, false}, {3, 0.64f, false}, {3, 0.75f, false}, {3, 0.84f, false},
          {3, 0.91f, false}, {3, 0.96f, false}, {3, 0.99f, false}, {3, 1.0f, false}}},
        {11,  // DOME
         {{0, 0.0025f, false}, {0, 0.01f, false}, {0, 0.0225f, false}, {0, 0.04f, false}, {1, 0.9f, false},
          {2, 0.34f, true}, {2, 0.33864f, false}, {2, 0.33456f, false}, {2, 0.3264f, false},
          {2, 0.3128f, false}, {2, 0.2924f, false}, {2, 0.2652f, false}, {2, 0.2312f, false},
          {2, 0.187f, false}, {2, 0.136f, false}, {2, 0.0748f, false}, {2, 0.0f, false}}},
        {23,  // ZIGGURAT
         {{0, 0.09f, true}, {0, 0.15f, true}, {0, 0.24f, true}, {0, 0.3f, true}, {0, 0.39f, true},
          {0, 0.4f, false}, {1, 0.0f, false}}},
    };
    for (const Recipe& recipe : recipes) {
        SCOPED_TRACE(recipe.shape);
        const Shape s = makeShape(recipe.shape);
        // The sizes are asserted first, so the loop never indexes past either list.
        ASSERT_EQ(s.layers.size(), recipe.layers.size());
        for (size_t i = 0; i < s.layers.size(); ++i) {
            EXPECT_EQ(s.layers[i].kind, recipe.layers[i].kind) << "layer " << i;
            EXPECT_NEAR(s.layers[i].value, recipe.layers[i].value, 1e-6f) << "layer " << i;
            EXPECT_EQ(s.layers[i].hard, recipe.layers[i].hard) << "layer " << i;
        }
    }
}

// Point counts and a few points of the outlines built from rays, hulls and
// fillets, computed by a short python3 script from the recipes in double
// precision: STAR's ten points filleted (radii 0.07 at the tips, 0.05 between,
// 8 segments) and subdivided at 0.06; FLOWER's 120 rays to the farthest petal
// crossing (at least 0.3); SHIELD's hull (Andrew's monotone chain, collinear
// points dropped) of three circles and the side points, subdivided at 0.04;
// BLOB's 120 radii.
TEST(BlockShapes, OutlinePointsOfTheCurvedRecipes) {
    struct Point {
        size_t index;
        Vec2 at;
    };
    struct Recipe {
        int shape;
        size_t count;
        std::vector<Point> points;
    };
    const Recipe recipes[] = {
        {13, 120,  // STAR
         {{0, {0.064750f, 0.349363f}}, {17, {-0.157940f, 0.152669f}}, {48, {-0.288887f, -0.340459f}},
          {63, {-0.006887f, -0.312225f}}, {90, {0.252104f, -0.120568f}}, {119, {0.082370f, 0.306468f}}}},
        {16, 120,  // FLOWER
         {{0, {0.0f, 0.475f}}, {17, {-0.339218f, 0.274693f}}, {48, {-0.279198f, -0.384283f}},
          {63, {0.064351f, -0.406297f}}, {90, {0.446698f, 0.0f}}, {119, {0.024818f, 0.473563f}}}},
        {20, 100,  // SHIELD
         {{0, {-0.46f, 0.12f}}, {14, {-0.276001f, -0.218333f}}, {40, {0.318418f, -0.17f}},
          {53, {0.46f, 0.155f}}, {75, {0.039f, 0.47f}}, {99, {-0.46f, 0.155f}}}},
        {21, 120,  // BLOB
         {{0, {0.472792f, 0.0f}}, {17, {0.268862f, 0.332017f}}, {48, {-0.346298f, 0.2516f}},
          {63, {-0.435592f, -0.068991f}}, {90, {0.0f, -0.408837f}}, {119, {0.4693f, -0.024595f}}}},
    };
    for (const Recipe& recipe : recipes) {
        SCOPED_TRACE(recipe.shape);
        const Shape s = makeShape(recipe.shape);
        ASSERT_EQ(s.outline.size(), recipe.count);
        for (const Point& p : recipe.points) {
            // A tolerance of 2e-6 allows for the gap between the double-precision reference and
            // float arithmetic.
            EXPECT_NEAR(s.outline[p.index].x, p.at.x, 2e-6f) << "point " << p.index;
            EXPECT_NEAR(s.outline[p.index].y, p.at.y, 2e-6f) << "point " << p.index;
        }
    }
}
