// Build time of the block mesh of every SHAPE value (vertex and index data, no
// upload). A scene change rebuilds the mesh inside one frame, so each build
// should stay well under 16 ms.
#include <benchmark/benchmark.h>

#include "game/scene_code.h"
#include "renderer/block_mesh.h"

namespace {

void mesh_build(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    for (auto _ : state) {
        vertices.clear();
        indices.clear();
        if (shape < 4) {
            buildCubeMesh(false, shapeExponent(shape, 5.0f), vertices, indices);
        } else {
            buildShapeMesh(shape, vertices, indices);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetLabel(sceneValueName(FIELD_SHAPE, shape));
    state.counters["vertices"] = static_cast<double>(vertices.size() / BLOCK_VERTEX_FLOATS);
    state.counters["triangles"] = static_cast<double>(indices.size() / 3);
}

} // namespace

BENCHMARK(mesh_build)->DenseRange(0, 23)->Unit(benchmark::kMillisecond);
