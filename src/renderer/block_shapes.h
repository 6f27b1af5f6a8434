// Block silhouettes for the SHAPE values from CHAMFER on: a closed outline in the
// block plane, the rings the mesher places between it and the centre, and the
// height functions that lift the block's front and back out of the plane.
// Pure geometry: no GL and no state, so one SHAPE value always gives one Shape.
// Coordinates are block units, x right, y up; heights go along +z.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "renderer/vec2.h"

// Height above the block plane at (x, y); d is the distance to the shape's nearest edge.
using HeightFunction = std::function<float(float x, float y, float d)>;

struct ShapeLayer {
    int kind = 0;  // 0 inset along the miters, 1 scale, 2 radial, 3 towards the inner outline
    float value = 0.0f;
    bool hard = false;  // a crease: the surfaces on either side get their own normals
};

struct Shape {
    std::vector<Vec2> outline;       // closed, counter-clockwise
    std::vector<ShapeLayer> layers;  // from the outline inwards
    HeightFunction front;
    HeightFunction back;             // empty: the mirror image of the front
    int backRingCount = 0;           // non-zero: the back cap uses rings below it and the last
    float minDepth = 0.0f;           // lower bound of the depth that normalises edge values
    std::vector<Vec2> inner;         // the hole of a ring, as many points as the outline
    bool apexNormals = false;        // the innermost ring takes one normal per facet
};

// The recipe of a SHAPE value; every value without a recipe of its own gives STAR.
Shape makeShape(int shape);

// Unsigned distance from a plane point to the nearest edge of the outline or the
// inner outline; 1e9 when both are empty.
float distanceToShape(const Shape& shape, float x, float y);
// Squared distance from (x, y) to the segment from a to b, as distanceToShape measures it.
inline float segmentDistanceSquared(Vec2 a, Vec2 b, float x, float y) {
    float ex = b.x - a.x;
    float ey = b.y - a.y;
    float px = x - a.x;
    float py = y - a.y;
    float l2 = ex * ex + ey * ey;
    float t = (px * ex + py * ey) / (l2 > 1e-12f ? l2 : 1e-12f);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    float dx = px - t * ex;
    float dy = py - t * ey;
    return dx * dx + dy * dy;
}
// The front height at (x, y), or the back one when back is set and the shape has one.
float shapeHeightAt(const Shape& shape, bool back, float x, float y);

// Outline primitives; every outline comes out counter-clockwise.
std::vector<Vec2> regularPolygon(int n, float radius, float phase);
std::vector<Vec2> circleOutline(int n, float cx, float cy, float r);
std::vector<Vec2> superellipse(float radius, float exponent);
// Splits every edge into equal parts no longer than maxLength.
std::vector<Vec2> subdivideOutline(const std::vector<Vec2>& points, float maxLength);
// Replaces each corner with radii[i] > 0 by an arc of segments + 1 points.
std::vector<Vec2> filletCorners(const std::vector<Vec2>& points, const std::vector<float>& radii,
                                int segments);
// Andrew's monotone chain; collinear points are dropped.
std::vector<Vec2> convexHull(const std::vector<Vec2>& points);

// Rounded: steps inset rings crowding towards the rim; straight: one hard inset.
void addBevelLayers(Shape& shape, bool rounded, int steps, float width);
void addScaleLayers(Shape& shape, std::initializer_list<float> values);
// A flat top at height top with a straight or quarter-circle bevel of width and height bevel.
void prism(Shape& shape, float top, float bevel, bool rounded);

// The height profiles of the recipes.
float prismProfile(float top, float bevel, bool rounded, float d);
float pillowProfile(float x, float y, float d);
float domeProfile(float x, float y, float d);
float rimSlabProfile(float x, float y, float d);
float ringProfile(float x, float y, float d);
float pyramidProfile(float x, float y, float d);
float blobProfile(float x, float y, float d);
float zigguratProfile(float x, float y, float d);
