// The placement search per call, and whole games played by it.
#include "game/autoplay.h"
#include "game/game.h"
#include "game/random.h"

#include <benchmark/benchmark.h>

#include "allocation_counter.h"

namespace {

// Rows 11..21 filled, each with one random gap.
Game halfFilledBoard() {
    Game g;
    // The fixed seed 7 makes the board the same on every call.
    uint64_t s = 7;
    for (int row = 11; row < BOARD_ROWS; ++row) {
        // Each row leaves one random column unset.
        const int gap = static_cast<int>(rng::next(s) % BOARD_COLUMNS);
        for (int col = 0; col < BOARD_COLUMNS; ++col)
            if (col != gap) g.cells[row][col].piece = static_cast<int8_t>(rng::next(s) % 7);
    }
    return g;
}

void autoplay_findBestPlacement(benchmark::State& state) {
    // One board per piece type, each with that type spawned, so the loop cycles through every
    // type.
    Game boards[PIECE_TYPES];
    for (int t = 0; t < PIECE_TYPES; ++t) {
        boards[t] = halfFilledBoard();
        boards[t].spawnPiece(t);
    }
    int type = 0;
    const long before = heapAllocations();
    for (auto _ : state) {
        int rotation = 0, column = 0;
        benchmark::DoNotOptimize(findBestPlacement(boards[type], rotation, column));
        benchmark::DoNotOptimize(rotation + column);
        type = type == PIECE_TYPES - 1 ? 0 : type + 1;
    }
    state.counters["allocs_per_call"] =
        static_cast<double>(heapAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(autoplay_findBestPlacement);

// Plays one piece the way the programs' drivers do: turn, shift, hard drop;
// a move that fails drops the piece where it is.
void playPiece(Game& g) {
    int rotation = 0, column = 0;
    // If no placement is found, the piece is dropped where it spawned.
    if (findBestPlacement(g, rotation, column)) {
        bool ok = true;
        while (ok && g.piece.rotation != rotation) ok = g.rotatePiece(1);
        while (ok && g.piece.x != column) ok = g.movePiece(column > g.piece.x ? 1 : -1);
    }
    g.hardDrop();
}

void autoplay_selfPlay(benchmark::State& state) {
    constexpr int PIECE_CAP = 1000;
    long pieces = 0, lines = 0;
    int seedsAtCap = 0;
    for (auto _ : state) {
        pieces = lines = 0;
        seedsAtCap = 0;
        // Twelve fixed seeds give the same games each iteration; the counters are reset so they
        // report one iteration.
        for (uint64_t seed = 1; seed <= 12; ++seed) {
            Game g;
            g.reset(seed);
            int played = 0;
            while (played < PIECE_CAP) {
                while (!g.pieceActive && !g.gameOver) g.update(0.1f);
                if (g.gameOver) break;
                playPiece(g);
                ++played;
                // Events are cleared so they don't pile up over as many as 1000 pieces.
                g.events.clear();
            }
            pieces += played;
            lines += g.lines;
            // Counts seeds whose game was still going at the 1000-piece cap.
            seedsAtCap += played == PIECE_CAP ? 1 : 0;
        }
    }
    state.counters["lines_per_piece"] = static_cast<double>(lines) / static_cast<double>(pieces);
    state.counters["seeds_at_cap"] = seedsAtCap;
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(autoplay_selfPlay)->Unit(benchmark::kMillisecond);

} // namespace
