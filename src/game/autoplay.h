// The computer player's placement search: for the falling piece, the rotation
// and box column where a straight drop leaves the best-looking board.
#pragma once

struct Game;
struct Piece;

// What a placement leaves behind, measured after its full rows are removed
// (landing excepted, which is taken where the piece comes to rest).
struct PlacementFeatures {
    int lines = 0;            // rows the placement clears
    int aggregateHeight = 0;  // sum of the column heights
    int holes = 0;            // empty cells below each column's top
    int bumpiness = 0;        // sum of neighbouring height differences
    int wells = 0;            // depths of columns more than 2 below both neighbours
    int landing = 0;          // sum of (22 - row) over the piece's cells
};

// The features of locking `landed` (a resting position) into the game's board.
PlacementFeatures measurePlacement(const Game& game, const Piece& landed);
double placementScore(const PlacementFeatures& f);

// False, with the outputs untouched, when no piece falls or no placement fits;
// otherwise the best rotation (0..3) and box column (-2..9).
bool findBestPlacement(const Game& game, int& rotation, int& column);
