// The game's tables as data: every piece's cells at every rotation and every
// row of both wall-kick tables, and the piece sequence carried on by restart.
#include <gtest/gtest.h>

#include "game/game.h"

namespace {

struct PieceCase {
    int type;
    int rotation;
    int cells[4][2];  // (column, row) in the piece's box, in table order
};

// Worked out from the piece table (box size n, cells at rotation 0) and the
// turn rule: r 1 maps (cx, cy) to (n-1-cy, cx), r 2 to (n-1-cx, n-1-cy),
// r 3 to (cy, n-1-cx).
constexpr PieceCase PIECE_CELLS[] = {
    {0, 0, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},  // I
    {0, 1, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
    {0, 2, {{3, 2}, {2, 2}, {1, 2}, {0, 2}}},
    {0, 3, {{1, 3}, {1, 2}, {1, 1}, {1, 0}}},
    {1, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},  // O
    {1, 1, {{1, 0}, {1, 1}, {0, 0}, {0, 1}}},
    {1, 2, {{1, 1}, {0, 1}, {1, 0}, {0, 0}}},
    {1, 3, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
    {2, 0, {{1, 0}, {0, 1}, {1, 1}, {2, 1}}},  // T
    {2, 1, {{2, 1}, {1, 0}, {1, 1}, {1, 2}}},
    {2, 2, {{1, 2}, {2, 1}, {1, 1}, {0, 1}}},
    {2, 3, {{0, 1}, {1, 2}, {1, 1}, {1, 0}}},
    {3, 0, {{1, 0}, {2, 0}, {0, 1}, {1, 1}}},  // S
    {3, 1, {{2, 1}, {2, 2}, {1, 0}, {1, 1}}},
    {3, 2, {{1, 2}, {0, 2}, {2, 1}, {1, 1}}},
    {3, 3, {{0, 1}, {0, 0}, {1, 2}, {1, 1}}},
    {4, 0, {{0, 0}, {1, 0}, {1, 1}, {2, 1}}},  // Z
    {4, 1, {{2, 0}, {2, 1}, {1, 1}, {1, 2}}},
    {4, 2, {{2, 2}, {1, 2}, {1, 1}, {0, 1}}},
    {4, 3, {{0, 2}, {0, 1}, {1, 1}, {1, 0}}},
    {5, 0, {{0, 0}, {0, 1}, {1, 1}, {2, 1}}},  // J
    {5, 1, {{2, 0}, {1, 0}, {1, 1}, {1, 2}}},
    {5, 2, {{2, 2}, {2, 1}, {1, 1}, {0, 1}}},
    {5, 3, {{0, 2}, {1, 2}, {1, 1}, {1, 0}}},
    {6, 0, {{2, 0}, {0, 1}, {1, 1}, {2, 1}}},  // L
    {6, 1, {{2, 2}, {1, 0}, {1, 1}, {1, 2}}},
    {6, 2, {{0, 2}, {2, 1}, {1, 1}, {0, 1}}},
    {6, 3, {{0, 0}, {1, 2}, {1, 1}, {1, 0}}},
};

// The published wall-kick data: [rotation before the turn][clockwise,
// counter-clockwise][test] as (dx, dy), dy counted upward.
using Kicks = int[4][2][5][2];

constexpr Kicks JLSTZ = {
    {{{0, 0}, {-1, 0}, {-1, 1}, {0, -2}, {-1, -2}}, {{0, 0}, {1, 0}, {1, 1}, {0, -2}, {1, -2}}},
    {{{0, 0}, {1, 0}, {1, -1}, {0, 2}, {1, 2}}, {{0, 0}, {1, 0}, {1, -1}, {0, 2}, {1, 2}}},
    {{{0, 0}, {1, 0}, {1, 1}, {0, -2}, {1, -2}}, {{0, 0}, {-1, 0}, {-1, 1}, {0, -2}, {-1, -2}}},
    {{{0, 0}, {-1, 0}, {-1, -1}, {0, 2}, {-1, 2}}, {{0, 0}, {-1, 0}, {-1, -1}, {0, 2}, {-1, 2}}},
};

constexpr Kicks I_PIECE = {
    {{{0, 0}, {-2, 0}, {1, 0}, {-2, -1}, {1, 2}}, {{0, 0}, {-1, 0}, {2, 0}, {-1, 2}, {2, -1}}},
    {{{0, 0}, {-1, 0}, {2, 0}, {-1, 2}, {2, -1}}, {{0, 0}, {2, 0}, {-1, 0}, {2, 1}, {-1, -2}}},
    {{{0, 0}, {2, 0}, {-1, 0}, {2, 1}, {-1, -2}}, {{0, 0}, {1, 0}, {-2, 0}, {1, -2}, {-2, 1}}},
    {{{0, 0}, {1, 0}, {-2, 0}, {1, -2}, {-2, 1}}, {{0, 0}, {-2, 0}, {1, 0}, {-2, -1}, {1, 2}}},
};

} // namespace

TEST(GameTables, PieceCellsAtEveryRotation) {
    const Game g;
    for (const PieceCase& c : PIECE_CELLS) {
        // A box placed away from the origin, so that the offset is applied too.
        int cells[4][2];
        g.pieceCells(Piece{c.type, c.rotation, 5, 7}, cells);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " rotation " << c.rotation);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(cells[i][0], 5 + c.cells[i][0]) << "cell " << i;
            EXPECT_EQ(cells[i][1], 7 + c.cells[i][1]) << "cell " << i;
        }
    }
}

// Each kick test read back through rotatePiece: on a board filled everywhere
// except the cells the turned piece would take at that test's offset, only
// that test fits, so the piece must land exactly there.
TEST(GameTables, EveryWallKickTest) {
    for (int type : {0, 2, 3, 4, 5, 6}) {
        const Kicks& table = type == 0 ? I_PIECE : JLSTZ;
        for (int from = 0; from < 4; ++from) {
            for (int way = 0; way < 2; ++way) {
                const int dir = way == 0 ? 1 : -1;
                const int to = (from + (way == 0 ? 1 : 3)) % 4;
                for (int test = 0; test < 5; ++test) {
                    const int dx = table[from][way][test][0];
                    const int dy = table[from][way][test][1];
                    Game g;
                    for (auto& row : g.cells)
                        for (auto& cell : row) cell = BoardCell{3, 0.0f, false};
                    const Piece target{type, to, 3 + dx, 8 - dy};
                    int free[4][2];
                    g.pieceCells(target, free);
                    for (const auto& cell : free) g.cells[cell[1]][cell[0]] = BoardCell{};
                    g.piece = {type, from, 3, 8};
                    g.pieceActive = true;

                    SCOPED_TRACE(testing::Message()
                                 << "type " << type << " from " << from << " dir " << dir << " test " << test);
                    ASSERT_TRUE(g.rotatePiece(dir));
                    EXPECT_EQ(g.piece.rotation, to);
                    EXPECT_EQ(g.piece.x, target.x);
                    EXPECT_EQ(g.piece.y, target.y);
                }
            }
        }
    }
}

TEST(GameTables, RestartCarriesThePieceSequenceOn) {
    Game g;
    g.reset(77);
    for (int i = 0; i < 3; ++i) g.queue.push_back(g.nextFromBag());  // part of a second bag taken
    g.spawnPiece(g.queue.front());
    g.score = 900;
    g.gameOver = true;
    const std::deque<int> queue = g.queue;
    const std::vector<int> bag = g.bag;
    const uint64_t rng = g.rng;
    ASSERT_FALSE(bag.empty());

    Game twin = g;
    g.restart();
    EXPECT_EQ(g.queue, queue);
    EXPECT_EQ(g.bag, bag);
    EXPECT_EQ(g.rng, rng);
    EXPECT_FALSE(g.gameOver);
    EXPECT_EQ(g.score, 0);
    // The next pieces are the ones the game would have dealt without the restart.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(g.nextFromBag(), twin.nextFromBag()) << i;
}
