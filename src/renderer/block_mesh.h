// The meshes every block is drawn with, each a unit block centred on the origin:
// superellipsoid cubes (flat, or rounded with a shape exponent) and the block
// shapes, extruded outlines with height profiles on front and back. Both share
// BlockVertex, whose edge values tell the block shader where faces end.
#pragma once

#include <cstdint>
#include <vector>

struct Renderer;
struct Shape;

// Ten floats, 40 bytes: attribute locations 0, 1 and 2.
struct BlockVertex {
    float pos[3];     // block units, about -0.5..0.5; +z faces the camera
    float normal[3];  // unit length
    // Cubes: face coordinates -1..1 along the face's up and tangent axes, 0, 0.
    // Shapes: twice the surface coordinates, the normalised distance to the
    // nearest block edge (0 on an edge), 1.
    float edge[4];
};
static_assert(sizeof(BlockVertex) == 40, "BlockVertex is packed into ten floats");

constexpr int BLOCK_VERTEX_FLOATS = 10;
constexpr int ROUNDED_CUBE_CELLS = 12;  // cells per face side of the rounded cube

// A mesh's GL objects: vertex array (vertex and instance attributes), vertex
// buffer, index buffer of 32-bit indices, and the index count.
struct BlockMesh {
    uint32_t vao = 0;
    uint32_t vbo = 0;
    uint32_t ibo = 0;
    int32_t count = 0;
};

// The superellipsoid cube: flat gives one cell per face (exponent unused),
// otherwise 12 x 12 cells per face on |x|^p + |y|^p + |z|^p = 1 scaled by 1/2.
// Appends ten floats per vertex and three indices per triangle.
void buildCubeMesh(bool flat, float exponent, std::vector<float>& vertices,
                   std::vector<uint32_t>& indices);

// The profile mesh of makeShape(shape), appended like buildCubeMesh.
void buildShapeMesh(int shape, std::vector<float>& vertices, std::vector<uint32_t>& indices);
// The same for any Shape. A shape without a front height function, or whose
// inner outline has fewer points than its outline, is refused: false, nothing appended.
bool buildShapeMesh(const Shape& shape, std::vector<float>& vertices,
                    std::vector<uint32_t>& indices);

// Builds the mesh data and uploads it, creating the GL objects on the first
// call. shape 0: the superellipsoid cube; 4 to 23: that block shape (flat and
// exponent unused). The instance attributes come from the renderer's instance buffer.
void buildBlockMesh(Renderer& renderer, BlockMesh& mesh, bool flat, int shape, float exponent);
