/*
 * Scores straight-drop placements for the computer player. The board is reduced to one column
 * bitmask per row, built once per search and never changed, and every candidate is scored on a
 * copy. findBestPlacement tries each rotation and box column, drops the piece from row 0 until it
 * would collide, and passes the resting position to measure. measure stamps the piece into the
 * copy, clears full rows, derives the features, and placementScore weighs them into one number.
 */
#include "game/autoplay.h"

#include "game/game.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The occupancy grid of a candidate: one 10-bit mask per row, bit c = column c.
using Grid = uint16_t[BOARD_ROWS];
// All column bits set; with 10 columns that is 1023.
constexpr uint16_t FULL_ROW = (1u << BOARD_COLUMNS) - 1;

// Removes full rows (the rows above each one move down) and returns how many.
int removeFullRows(Grid& grid) {
    int removed = 0;
    for (int row = 0; row < BOARD_ROWS; ++row) {
        // Rows count from the top, and after a shift the row at this index holds a row already
        // checked and found not full, so the scan can move on without re-checking it.
        if (grid[row] != FULL_ROW) continue;
        ++removed;
        for (int r = row; r > 0; --r) grid[r] = grid[r - 1];
        grid[0] = 0;
    }
    return removed;
}

PlacementFeatures measure(const Game& game, const Grid& board, const Piece& landed) {
    PlacementFeatures f;
    Grid grid;
    std::copy(std::begin(board), std::end(board), grid);
    int cells[4][2];
    game.pieceCells(landed, cells);
    for (auto& cell : cells) {
        // Cells above the board (negative row) are not stamped but still count toward landing,
        // which is measured before rows are cleared.
        if (cell[1] >= 0) grid[cell[1]] |= static_cast<uint16_t>(1u << cell[0]);
        f.landing += BOARD_ROWS - cell[1];
    }
    f.lines = removeFullRows(grid);

    int heights[BOARD_COLUMNS];
    for (int col = 0; col < BOARD_COLUMNS; ++col) {
        const uint16_t bit = static_cast<uint16_t>(1u << col);
        int top = 0;
        while (top < BOARD_ROWS && !(grid[top] & bit)) ++top;
        // The first filled row from the top sets the height, so an empty column has height 0;
        // every empty cell below that top counts as a hole.
        heights[col] = BOARD_ROWS - top;
        for (int row = top + 1; row < BOARD_ROWS; ++row) f.holes += (grid[row] & bit) ? 0 : 1;
    }
    for (int col = 0; col < BOARD_COLUMNS; ++col) {
        f.aggregateHeight += heights[col];
        if (col + 1 < BOARD_COLUMNS) f.bumpiness += std::abs(heights[col] - heights[col + 1]);
        // Edge columns see the wall as height 99. For heights 5, 1, 6 the middle depth is 4, which
        // is over 2 and adds 4 to wells.
        const int left = col > 0 ? heights[col - 1] : 99;  // a wall counts as very high
        const int right = col + 1 < BOARD_COLUMNS ? heights[col + 1] : 99;
        const int depth = std::min(left, right) - heights[col];
        if (depth > 2) f.wells += depth;
    }
    return f;
}

void boardGrid(const Game& game, Grid& grid) {
    for (int row = 0; row < BOARD_ROWS; ++row) {
        grid[row] = 0;
        for (int col = 0; col < BOARD_COLUMNS; ++col)
            if (game.cells[row][col].piece >= 0) grid[row] |= static_cast<uint16_t>(1u << col);
    }
}

} // namespace

PlacementFeatures measurePlacement(const Game& game, const Piece& landed) {
    Grid board;
    boardGrid(game, board);
    return measure(game, board, landed);
}

double placementScore(const PlacementFeatures& f) {
    // Squaring lines rewards multi-line clears: four lines give 12.16 against 0.76 for one. Each
    // hole costs 1.08.
    return 0.76 * f.lines * f.lines - 0.51 * f.aggregateHeight + 3.0 * (-0.36 * f.holes) -
           0.18 * f.bumpiness - 0.1 * f.wells - 0.05 * f.landing;
}

bool findBestPlacement(const Game& game, int& rotation, int& column) {
    if (!game.pieceActive) return false;
    Grid board;
    boardGrid(game, board);

    // Any real score beats this start value, so the first fitting candidate is always taken.
    double bestScore = -1e18;
    bool found = false;
    for (int r = 0; r < 4; ++r) {
        for (int x = -2; x <= 9; ++x) {
            Piece p{game.piece.type, r, x, 0};
            // A piece that already collides at row 0 in this rotation and column is skipped.
            if (game.collides(p)) continue;
            do {
                p.y += 1;
            } while (!game.collides(p));
            // The loop stops at the first colliding row, so one row back is the resting position.
            p.y -= 1;
            const double score = placementScore(measure(game, board, p));
            if (score > bestScore) {  // ties keep the earlier candidate
                bestScore = score;
                rotation = r;
                column = x;
                found = true;
            }
        }
    }
    return found;
}
