#include "game/autoplay.h"
#include "game/game.h"

#include <gtest/gtest.h>

namespace {

// Fills every column from the bottom to the given height.
void setHeights(Game& g, const int (&heights)[BOARD_COLUMNS]) {
    for (int col = 0; col < BOARD_COLUMNS; ++col)
        for (int k = 0; k < heights[col]; ++k) g.cells[BOARD_ROWS - 1 - k][col].piece = 3;
}

} // namespace

TEST(Autoplay, EmptyBoardPlacements) {
    const struct {
        int type, column;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 7}, {4, 0}, {5, 0}, {6, 7}};
    for (auto c : cases) {
        Game g;
        g.spawnPiece(c.type);
        int rotation = -1, column = -1;
        ASSERT_TRUE(findBestPlacement(g, rotation, column)) << c.type;
        EXPECT_EQ(rotation, 0) << c.type;
        EXPECT_EQ(column, c.column) << c.type;
    }
}

TEST(Autoplay, WellsCountOnlyBeyondTwoRowsWithWallsHigh) {
    const struct {
        int heights[BOARD_COLUMNS];
        int wells;
    } cases[] = {
        {{5, 5, 5, 3, 5, 5, 5, 5, 5, 5}, 0},  // two below both neighbours: nothing
        {{5, 5, 5, 2, 5, 5, 5, 5, 5, 5}, 3},  // three below: 3
        {{2, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 3},  // next to the left wall
        {{5, 5, 5, 5, 5, 5, 5, 5, 5, 0}, 5},  // next to the right wall
        {{5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
    };
    for (const auto& c : cases) {
        Game g;
        setHeights(g, c.heights);
        // An O piece far up on columns 4 and 5, cells above the board: it sets
        // nothing. Full rows go first; they lower every column alike.
        const PlacementFeatures f = measurePlacement(g, Piece{1, 0, 4, -2});
        EXPECT_EQ(f.wells, c.wells);
        EXPECT_EQ(f.landing, 24 + 24 + 23 + 23);
    }
}

TEST(Autoplay, FeaturesOfAPlacement) {
    Game g;
    const int heights[BOARD_COLUMNS] = {0, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    setHeights(g, heights);
    g.cells[21][5].piece = -1;  // one hole under column 5
    // An O piece on columns 0-1: lands on column 1 (height 2), leaving holes under column 0.
    const PlacementFeatures f = measurePlacement(g, Piece{1, 0, 0, 18});
    EXPECT_EQ(f.lines, 0);
    EXPECT_EQ(f.aggregateHeight, 4 + 4 + 2 * 8);
    EXPECT_EQ(f.holes, 2 + 1);
    EXPECT_EQ(f.bumpiness, 2);
    EXPECT_EQ(f.landing, 4 + 4 + 3 + 3);
}

TEST(Autoplay, LineRewardIsMeasuredAfterTheRowsGo) {
    Game g;
    const int heights[BOARD_COLUMNS] = {0, 4, 4, 4, 4, 4, 4, 4, 4, 4};
    setHeights(g, heights);
    const PlacementFeatures f = measurePlacement(g, Piece{0, 1, -2, 18});
    EXPECT_EQ(f.lines, 4);
    EXPECT_EQ(f.aggregateHeight, 0);
    EXPECT_EQ(f.holes, 0);
    EXPECT_EQ(f.bumpiness, 0);
    EXPECT_EQ(f.wells, 0);
    EXPECT_EQ(f.landing, 4 + 3 + 2 + 1);
    EXPECT_DOUBLE_EQ(placementScore(f), 0.76 * 16 - 0.05 * 10);

    g.spawnPiece(0);
    int rotation = -1, column = -1;
    ASSERT_TRUE(findBestPlacement(g, rotation, column));
    EXPECT_EQ(rotation, 1);
    EXPECT_EQ(column, -2);
}

TEST(Autoplay, NoPieceOrNoRoomLeavesTheOutputs) {
    Game g;
    int rotation = 7, column = 7;
    EXPECT_FALSE(findBestPlacement(g, rotation, column));
    EXPECT_EQ(rotation, 7);
    EXPECT_EQ(column, 7);

    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < BOARD_COLUMNS; ++col) g.cells[row][col].piece = 2;
    g.piece = {2, 0, 3, -2};
    g.pieceActive = true;
    EXPECT_FALSE(findBestPlacement(g, rotation, column));
    EXPECT_EQ(rotation, 7);
    EXPECT_EQ(column, 7);
}
