/*
 * Checks Game's rules: the seeded piece bag, piece cells and collisions, spawning, kicked
 * rotation, moves and drops, hold, lock delay, line clears with combos and back-to-back bonuses,
 * the slow-motion meter, top-out, the update clock and the review board. The helpers below build a
 * position by writing g.cells and g.piece directly, then call lockPiece or another action, and the
 * tests read the result back from the board, the score fields and g.events, the list of GameEvent
 * that each action appends to. g.events is cleared first wherever a test compares the whole list,
 * because a fresh Game can already hold events.
 */
#include "game/game.h"
#include "game/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>
#include <utility>

namespace {

using T = GameEventType;

// Fills a row except the listed columns.
void fillRow(Game& g, int row, std::initializer_list<int> gaps = {}) {
    for (int col = 0; col < BOARD_COLUMNS; ++col) {
        const bool gap = std::find(gaps.begin(), gaps.end(), col) != gaps.end();
        // Open cells get a default BoardCell, which these tests use as empty; filled ones take
        // piece 2, no glow and no hard-drop mark.
        g.cells[row][col] = gap ? BoardCell{} : BoardCell{2, 0.0f, false};
    }
}

void place(Game& g, int type, int rotation, int x, int y) {
    // Sets the piece without spawnPiece, so no Spawn event is added and no collision is checked.
    g.piece = {type, rotation, x, y};
    g.pieceActive = true;
}

std::vector<T> eventTypes(const Game& g) {
    std::vector<T> types;
    for (const auto& e : g.events) types.push_back(e.type);
    return types;
}

// Searches from the newest event; when no LineClear exists it returns a default event, static so
// that the returned reference stays valid.
const GameEvent& lastClear(const Game& g) {
    static const GameEvent none;
    for (auto it = g.events.rbegin(); it != g.events.rend(); ++it)
        if (it->type == T::LineClear) return *it;
    return none;
}

int occupied(const Game& g) {
    int n = 0;
    for (auto& row : g.cells)
        for (auto& cell : row) n += cell.piece >= 0 ? 1 : 0;
    return n;
}

// Locks an I piece lying flat in row 21, columns 0..3, onto a bottom row that
// lacks exactly those four cells: one cleared row.
void clearOneRow(Game& g) {
    fillRow(g, 21, {0, 1, 2, 3});
    place(g, 0, 0, 0, 20);
    g.lockPiece(false);
}

// Locks an upright I piece into column 0 of four rows that lack only that column.
void clearFourRows(Game& g) {
    for (int row = 18; row < 22; ++row) fillRow(g, row, {0});
    // Rotation 1 puts the I's cells in box column 2, rows 0 to 3: x -2 gives column 0, y 18 gives
    // rows 18 to 21.
    place(g, 0, 1, -2, 18);
    g.lockPiece(false);
}

// A lock that clears nothing: an O piece resting on the floor at the right.
void lockWithoutClear(Game& g) {
    place(g, 1, 0, 8, 20);
    g.lockPiece(false);
    // Empties the O's four cells again, so the board is as before; the lock itself still counts as
    // one that cleared nothing.
    for (int row = 20; row < 22; ++row) g.cells[row][8] = g.cells[row][9] = BoardCell{};
}

} // namespace

TEST(Game, FreshGameWaitsForItsFirstPiece) {
    Game g;
    // A new game holds five queued pieces and no falling one; the first spawn waits 0.4 s, and -1
    // marks an empty hold slot and no combo.
    EXPECT_EQ(g.queue.size(), 5u);
    EXPECT_FALSE(g.pieceActive);
    EXPECT_FLOAT_EQ(g.entryDelay, 0.4f);
    EXPECT_EQ(g.holdType, -1);
    EXPECT_EQ(g.combo, -1);
    EXPECT_TRUE(g.events.empty());

    Game same;
    // A default-built game matches reset(1) in its queue and random state.
    same.reset(1);
    EXPECT_EQ(g.queue, same.queue);
    EXPECT_EQ(g.rng, same.rng);
}

TEST(Game, BagDealsPermutationsAndFollowsTheSeed) {
    Game a, b;
    a.reset(42);
    b.reset(42);
    // Emptying the bags makes both games start a fresh bag, so every run of seven draws must be 0
    // to 6 in some order.
    a.bag.clear();
    b.bag.clear();
    for (int block = 0; block < 200; ++block) {
        std::set<int> seen;
        for (int i = 0; i < 7; ++i) {
            const int t = a.nextFromBag();
            ASSERT_EQ(t, b.nextFromBag());
            seen.insert(t);
        }
        ASSERT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    }
    Game other;
    other.reset(43);
    EXPECT_NE(other.queue, Game().queue);
}

TEST(Game, PieceCellsTurnClockwiseAndWrapRotation) {
    Game g;
    int c[4][2];
    // Matches the rotation 1 row of the table test: (cx, cy) turns to (n-1-cy, cx) with n 3.
    g.pieceCells({2, 1, 0, 0}, c);  // T turned once: stem to the right
    const int expected[4][2] = {{2, 1}, {1, 0}, {1, 1}, {1, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c[i][0], expected[i][0]);
        EXPECT_EQ(c[i][1], expected[i][1]);
    }
    int wrapped[4][2];
    g.pieceCells({2, -3, 0, 0}, wrapped);  // -3 turns = 1 turn
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wrapped[i][0], c[i][0]);
        EXPECT_EQ(wrapped[i][1], c[i][1]);
    }
}

TEST(Game, CollisionRules) {
    Game g;
    EXPECT_FALSE(g.collides({0, 1, -2, -2}));  // upright I with two cells above the board
    EXPECT_TRUE(g.collides({0, 1, -3, 0}));    // column -1
    EXPECT_TRUE(g.collides({0, 1, 8, 0}));     // column 10
    EXPECT_TRUE(g.collides({0, 1, 0, 19}));    // row 22
    g.cells[5][3].piece = 4;
    // The O at x 3, y 4 covers rows 4 and 5 in columns 3 and 4, so it meets the cell at row 5,
    // column 3; one column right it does not.
    EXPECT_TRUE(g.collides({1, 0, 3, 4}));
    EXPECT_FALSE(g.collides({1, 0, 4, 4}));
}

TEST(Game, SpawnPlacesPiecesAndRefusesBadTypes) {
    Game g;
    g.events.clear();
    // The O spawns at x 4 and is moved down one row because it fits there.
    g.spawnPiece(1);
    EXPECT_TRUE(g.pieceActive);
    EXPECT_EQ(g.piece.x, 4);
    EXPECT_EQ(g.piece.y, 1);  // it fits one row lower
    EXPECT_EQ(eventTypes(g), std::vector<T>{T::Spawn});

    fillRow(g, 2);
    g.spawnPiece(0);  // an I piece cannot go lower: its cells would reach row 2
    EXPECT_EQ(g.piece.x, 3);
    EXPECT_EQ(g.piece.y, 0);

    g.events.clear();
    g.spawnPiece(7);
    g.spawnPiece(-1);
    EXPECT_EQ(g.piece.type, 0);
    EXPECT_TRUE(g.events.empty());
}

TEST(Game, RotationKicksOffWallsAndFloor) {
    Game g;
    // Upright I against the left wall: the first test that fits moves it 2 right.
    place(g, 0, 1, -2, 5);
    // Clockwise from rotation 1 to 2; the kick moves x from -2 to 0.
    EXPECT_TRUE(g.rotatePiece(1));
    EXPECT_EQ(g.piece.rotation, 2);
    EXPECT_EQ(g.piece.x, 0);
    EXPECT_EQ(g.piece.y, 5);

    // T on the floor turning clockwise: kicked one left and one up.
    place(g, 2, 0, 3, 20);
    g.events.clear();
    EXPECT_TRUE(g.rotatePiece(1));
    EXPECT_EQ(g.piece.x, 2);
    EXPECT_EQ(g.piece.y, 19);
    // The drawn position jumps to the kicked place instead of easing, and the Rotate event carries
    // the new column.
    EXPECT_FLOAT_EQ(g.visualX, 2.0f);
    EXPECT_FLOAT_EQ(g.visualY, 19.0f);
    ASSERT_EQ(g.events.size(), 1u);
    EXPECT_EQ(g.events[0].type, T::Rotate);
    EXPECT_EQ(g.events[0].count, 1);
    EXPECT_FLOAT_EQ(g.events[0].column, 2.0f);

    // Counter-clockwise from 0 uses its own list: (0,0) fits in open space.
    place(g, 5, 0, 3, 5);
    // Counter-clockwise wraps rotation 0 to 3.
    EXPECT_TRUE(g.rotatePiece(-1));
    EXPECT_EQ(g.piece.rotation, 3);
    EXPECT_EQ(g.piece.x, 3);
}

TEST(Game, RotationWithNoFittingTestChangesNothing) {
    Game g;
    // A T piece buried in a full board: every kick test overlaps the stack.
    for (int row = 0; row < BOARD_ROWS; ++row) fillRow(g, row);
    place(g, 2, 0, 3, 10);
    int c[4][2];
    g.pieceCells(g.piece, c);
    for (auto& cell : c) g.cells[cell[1]][cell[0]] = BoardCell{};
    g.events.clear();
    EXPECT_FALSE(g.rotatePiece(1));
    EXPECT_FALSE(g.rotatePiece(-1));
    EXPECT_EQ(g.piece.rotation, 0);
    EXPECT_EQ(g.piece.x, 3);
    EXPECT_EQ(g.piece.y, 10);
    EXPECT_TRUE(g.events.empty());

    place(g, 1, 0, 4, 3);
    EXPECT_FALSE(g.rotatePiece(1));  // O never rotates
    EXPECT_TRUE(g.events.empty());
}

TEST(Game, MovesNeedAFallingPiece) {
    Game g;
    ASSERT_FALSE(g.pieceActive);
    const int score = g.score;
    // With no falling piece every action does nothing: no score, no hold, no event and no cell
    // set.
    EXPECT_FALSE(g.movePiece(1));
    EXPECT_FALSE(g.rotatePiece(1));
    EXPECT_FALSE(g.softDrop());
    g.hardDrop();
    g.holdPiece();
    g.gravityStep();
    EXPECT_EQ(g.score, score);
    EXPECT_EQ(g.holdType, -1);
    EXPECT_TRUE(g.events.empty());
    EXPECT_EQ(occupied(g), 0);
}

TEST(Game, ShiftSoftDropAndGravity) {
    Game g;
    place(g, 2, 0, 3, 5);
    // The move gives x 2 and one Move event at column 2; from x 0 the T's left cell would leave
    // the board.
    EXPECT_TRUE(g.movePiece(-1));
    ASSERT_EQ(g.events.size(), 1u);
    EXPECT_EQ(g.events[0].type, T::Move);
    EXPECT_FLOAT_EQ(g.events[0].column, 2.0f);
    g.piece.x = 0;
    EXPECT_FALSE(g.movePiece(-1));

    // A soft drop scores 1 per row; gravity moves the same row down and scores nothing.
    EXPECT_TRUE(g.softDrop());
    EXPECT_EQ(g.piece.y, 6);
    EXPECT_EQ(g.score, 1);
    g.gravityStep();
    EXPECT_EQ(g.piece.y, 7);
    EXPECT_EQ(g.score, 1);
    EXPECT_EQ(g.events.size(), 1u);  // soft drops and gravity add no events

    // At y 20 the T's cells are on rows 20 and 21, on the floor.
    g.piece.y = 20;
    EXPECT_FALSE(g.softDrop());
    g.gravityStep();
    EXPECT_EQ(g.piece.y, 20);
    EXPECT_TRUE(g.pieceActive);  // neither locks
}

TEST(Game, HardDropScoresTwoPerRowAndLocks) {
    Game g;
    g.events.clear();
    place(g, 1, 0, 4, 1);
    // The O falls from y 1 to y 20, 19 rows at 2 points each; it covers columns 4 and 5, hence the
    // checks on row 21, column 5.
    g.hardDrop();
    EXPECT_EQ(g.score, 2 * 19);
    ASSERT_EQ(eventTypes(g), (std::vector<T>{T::HardDrop, T::Lock}));
    const GameEvent& drop = g.events[0];
    EXPECT_EQ(drop.count, 19);
    EXPECT_FLOAT_EQ(drop.column, 4.0f);
    ASSERT_EQ(drop.cells.size(), 4u);
    EXPECT_EQ(drop.cells[0].x, 4);
    EXPECT_EQ(drop.cells[0].y, 20);
    EXPECT_EQ(drop.cells[0].piece, 1);
    EXPECT_FALSE(g.pieceActive);
    EXPECT_TRUE(g.cells[21][5].hardDropped);
    EXPECT_FLOAT_EQ(g.cells[21][5].lockGlow, 1.0f);
}

// Cleared events hand their cell storage to later ones: a running game stops allocating.
TEST(Game, ClearedEventsLendTheirCellStorage) {
    Game g;
    // clearEvents, unlike events.clear, keeps the events' cell buffers for reuse; the second drop
    // must reuse one of the two saved data pointers.
    g.clearEvents();
    place(g, 1, 0, 4, 1);
    g.hardDrop();
    ASSERT_EQ(eventTypes(g), (std::vector<T>{T::HardDrop, T::Lock}));
    const EventCell* storage[] = {g.events[0].cells.data(), g.events[1].cells.data()};
    g.clearEvents();
    EXPECT_TRUE(g.events.empty());
    place(g, 1, 0, 0, 1);
    g.hardDrop();
    ASSERT_EQ(eventTypes(g), (std::vector<T>{T::HardDrop, T::Lock}));
    for (const GameEvent& e : g.events) {
        EXPECT_TRUE(e.cells.data() == storage[0] || e.cells.data() == storage[1]);
        EXPECT_EQ(e.cells.size(), 4u);
        EXPECT_EQ(e.cells[0].x, 0);
    }
}

TEST(Game, HardDropOfZeroOrNegativeRowsScoresNothing) {
    Game g;
    g.events.clear();
    // Already on the floor: the drop is 0 rows and scores nothing.
    place(g, 1, 0, 4, 20);  // already resting
    g.hardDrop();
    ASSERT_EQ(g.events[0].type, T::HardDrop);
    EXPECT_EQ(g.events[0].count, 0);
    EXPECT_EQ(g.score, 0);

    // A piece that already overlaps the stack drops nothing and stays put.
    Game h;
    h.events.clear();
    // The stack cell at row 10 overlaps the O, so the ghost row 8 is above the piece; the drop
    // still reports 0 rows and leaves y at 9.
    h.cells[10][4].piece = 3;
    place(h, 1, 0, 4, 9);
    ASSERT_TRUE(h.collides(h.piece));
    ASSERT_EQ(h.ghostRow(), 8);
    h.hardDrop();
    EXPECT_EQ(h.events[0].count, 0);
    EXPECT_EQ(h.events[0].cells[0].y, 9);
    EXPECT_EQ(h.score, 0);
}

TEST(Game, HoldTakesTheQueueFrontOnceUntilTheNextLock) {
    Game g;
    // 0.5 s passes the 0.4 s entry delay, so the first piece spawns.
    g.update(0.5f);
    ASSERT_TRUE(g.pieceActive);
    const int falling = g.piece.type;
    const std::deque<int> queue = g.queue;
    g.events.clear();

    // The first hold puts the falling type in the slot and spawns the queue front; the queue is
    // topped up to five.
    g.holdPiece();
    EXPECT_EQ(g.holdType, falling);
    EXPECT_EQ(g.piece.type, queue[0]);
    EXPECT_EQ(g.queue.size(), 5u);
    EXPECT_EQ(g.queue[0], queue[1]);
    EXPECT_EQ(eventTypes(g), (std::vector<T>{T::Spawn, T::Hold}));
    EXPECT_TRUE(g.holdUsed);

    g.holdPiece();  // refused until the next lock
    EXPECT_EQ(g.piece.type, queue[0]);
    EXPECT_EQ(g.events.size(), 2u);

    // The lock clears holdUsed; 0.1 s then passes the 0.06 s delay after a lock without a clear,
    // so the next piece spawns.
    g.hardDrop();
    EXPECT_FALSE(g.holdUsed);
    g.update(0.1f);
    ASSERT_TRUE(g.pieceActive);
    const int next = g.piece.type;
    g.holdPiece();  // swaps with the slot this time
    EXPECT_EQ(g.piece.type, falling);
    EXPECT_EQ(g.holdType, next);
}

TEST(Game, LockResetsAreCappedAtFifteenCountedOnes) {
    Game g;
    // The T goes from rows 19 and 20 to the floor; landing starts the lock timer without counting
    // a reset.
    place(g, 2, 0, 3, 19);
    g.gravityStep();  // lands: the timer restarts without counting
    ASSERT_TRUE(g.grounded);
    EXPECT_EQ(g.lockResets, 0);

    // Each 0.3 s wait is under the 0.55 s lock delay, and each move resets the timer and counts
    // one.
    for (int i = 1; i <= 15; ++i) {
        g.update(0.3f);
        ASSERT_TRUE(g.pieceActive);
        ASSERT_TRUE(g.movePiece(i % 2 ? 1 : -1));
        EXPECT_FLOAT_EQ(g.lockTimer, 0.0f);
        EXPECT_EQ(g.lockResets, i);
    }
    // The sixteenth move no longer resets, so the timer keeps 0.3 s and the next 0.3 s passes 0.55
    // s and locks.
    g.update(0.3f);
    ASSERT_TRUE(g.movePiece(1));
    EXPECT_FLOAT_EQ(g.lockTimer, 0.3f);  // no more resets
    EXPECT_EQ(g.lockResets, 15);
    g.update(0.3f);
    EXPECT_FALSE(g.pieceActive);
}

TEST(Game, TopOutClearsTheBoardAndEndsTheGame) {
    Game g;
    g.score = 700;
    g.best = 300;
    g.slowMotion = true;
    g.slowMotionLeft = 4.0f;
    // Row 1 lacks only column 0, so the T spawns into it; the TopOut event lists those 9 cells
    // then the one at row 15, in row order.
    fillRow(g, 1, {0});
    g.cells[15][2].piece = 6;
    g.events.clear();

    g.spawnPiece(2);
    // SlowMotionEnd follows because slow motion was running when the game ended.
    ASSERT_EQ(eventTypes(g), (std::vector<T>{T::TopOut, T::SlowMotionEnd}));
    const auto& cells = g.events[0].cells;
    ASSERT_EQ(cells.size(), 10u);
    EXPECT_EQ(cells.front().x, 1);
    EXPECT_EQ(cells.front().y, 1);
    EXPECT_EQ(cells.back().x, 2);
    EXPECT_EQ(cells.back().y, 15);
    EXPECT_EQ(cells.back().piece, 6);
    EXPECT_EQ(occupied(g), 0);
    // best is raised to the final score, and the score itself is kept.
    EXPECT_EQ(g.best, 700);
    EXPECT_EQ(g.score, 700);
    EXPECT_TRUE(g.gameOver);
    EXPECT_FALSE(g.pieceActive);
    EXPECT_FALSE(g.slowMotion);
    EXPECT_FLOAT_EQ(g.slowMotionLeft, 0.0f);

    // After a top-out the clock stands still, not even the glow fades.
    g.cells[21][0] = {3, 1.0f, false};
    g.rowFall[5] = 2.0f;
    g.events.clear();
    g.update(1.0f);
    EXPECT_FLOAT_EQ(g.cells[21][0].lockGlow, 1.0f);
    EXPECT_FLOAT_EQ(g.rowFall[5], 2.0f);
    EXPECT_TRUE(g.events.empty());

    // reset keeps gameOver (the programs call restart); restart clears it.
    g.reset(5);
    EXPECT_TRUE(g.gameOver);
    g.restart();
    EXPECT_FALSE(g.gameOver);
    EXPECT_EQ(g.score, 0);
    EXPECT_EQ(g.best, 700);
}

TEST(Game, LockedCellsAboveTheBoardVanish) {
    Game g;
    g.events.clear();
    place(g, 0, 1, -2, -2);  // upright I in column 0, rows -2..1
    g.lockPiece(false);
    ASSERT_EQ(eventTypes(g), std::vector<T>{T::Lock});
    const GameEvent& lock = g.events[0];
    ASSERT_EQ(lock.cells.size(), 4u);
    EXPECT_EQ(lock.cells[0].y, -2);
    EXPECT_FLOAT_EQ(lock.column, 0.0f);
    // The two cells above the board are dropped and the two on rows 0 and 1 remain; a lock without
    // a clear leaves combo at -1 and sets a 0.06 s entry delay.
    EXPECT_EQ(occupied(g), 2);
    EXPECT_EQ(g.cells[0][0].piece, 0);
    EXPECT_EQ(g.cells[1][0].piece, 0);
    EXPECT_EQ(g.combo, -1);
    EXPECT_FLOAT_EQ(g.entryDelay, 0.06f);
}

TEST(Game, SingleClearsInARowBuildACombo) {
    Game g;
    lockWithoutClear(g);
    // Each single adds 100 plus 50 per combo step: 100, 150, 200.
    for (int expected : {100, 150, 200}) {
        const int before = g.score;
        g.events.clear();
        clearOneRow(g);
        EXPECT_EQ(g.score - before, expected);
        ASSERT_EQ(eventTypes(g), (std::vector<T>{T::Lock, T::LineClear}));
        EXPECT_EQ(g.events[1].points, expected);
        EXPECT_EQ(g.events[1].count, 1);
        EXPECT_EQ(g.events[1].cells.size(), 10u);
        // The column is the middle of the cleared I's columns 0 to 3.
        EXPECT_FLOAT_EQ(g.events[1].column, 1.5f);
    }
    EXPECT_EQ(g.lines, 3);
    // After a clear the entry delay is 0.5 s and the clear animation timer 0.3 s.
    EXPECT_FLOAT_EQ(g.entryDelay, 0.5f);
    EXPECT_FLOAT_EQ(g.clearTimer, 0.3f);
    EXPECT_EQ(g.best, g.score);
}

TEST(Game, FourRowClearsBackToBack) {
    Game g;
    clearFourRows(g);
    // 1200 is 800 plus a 400 bonus; back-to-back doubles the bonus to 800 for 1600, and the next
    // straight clear adds 50 for combo 1.
    EXPECT_EQ(lastClear(g).points, 1200);
    EXPECT_EQ(lastClear(g).bonus, 400);
    EXPECT_FALSE(lastClear(g).backToBack);

    lockWithoutClear(g);  // resets the combo, not the back-to-back chain
    clearFourRows(g);
    EXPECT_EQ(lastClear(g).points, 1600);
    EXPECT_EQ(lastClear(g).bonus, 800);
    EXPECT_TRUE(lastClear(g).backToBack);

    clearFourRows(g);  // straight after: combo 1
    EXPECT_EQ(lastClear(g).points, 1650);

    clearOneRow(g);  // combo 2: 100 + 100
    EXPECT_EQ(lastClear(g).points, 200);
    clearFourRows(g);  // combo 3, a plain four-row clear again
    // The single broke the back-to-back chain, so this is 800 plus the 400 bonus plus 150 for
    // combo 3.
    EXPECT_EQ(lastClear(g).points, 150 + 800 + 400);
    EXPECT_FALSE(lastClear(g).backToBack);
}

TEST(Game, MeterFillsOnceAndEventsComeInOrder) {
    Game g;
    g.slowMeter = 8;
    g.events.clear();
    for (int row = 18; row < 22; ++row) fillRow(g, row, {0});
    place(g, 0, 1, -2, 0);
    // The order is fixed: the drop, the lock, the clear, then the meter.
    g.hardDrop();
    EXPECT_EQ(eventTypes(g), (std::vector<T>{T::HardDrop, T::Lock, T::LineClear, T::MeterFull}));
    EXPECT_EQ(g.slowMeter, 12);  // 8 + 4 + 1, capped

    g.events.clear();
    clearOneRow(g);  // already full: no second MeterFull
    EXPECT_EQ(eventTypes(g), (std::vector<T>{T::Lock, T::LineClear}));
    EXPECT_EQ(g.slowMeter, 12);

    g.slowMeter = 10;
    g.slowMotion = true;  // while slow motion runs the meter stands still
    clearOneRow(g);
    EXPECT_EQ(g.slowMeter, 10);
}

TEST(Game, SlowMotionNeedsAFullMeterAndLastsTenSeconds) {
    Game g;
    // 11 is one short of the full 12; one charge fills it and reports MeterFull once only.
    g.slowMeter = 11;
    EXPECT_FALSE(g.startSlowMotion());
    g.events.clear();
    g.chargeSlowMotion();
    EXPECT_EQ(eventTypes(g), std::vector<T>{T::MeterFull});
    g.chargeSlowMotion();  // already full
    EXPECT_EQ(g.events.size(), 1u);

    g.events.clear();
    EXPECT_TRUE(g.startSlowMotion());
    EXPECT_EQ(g.slowMeter, 0);
    EXPECT_FALSE(g.startSlowMotion());
    // Slow motion lasts 10 s: at 9.9 s it runs, after 10.1 s it has ended with exactly one end
    // event.
    g.update(9.9f);
    EXPECT_TRUE(g.slowMotion);
    g.update(0.2f);
    EXPECT_FALSE(g.slowMotion);
    EXPECT_FLOAT_EQ(g.slowMotionLeft, 0.0f);
    const auto types = eventTypes(g);
    EXPECT_EQ(types.front(), T::SlowMotionStart);
    EXPECT_EQ(std::count(types.begin(), types.end(), T::SlowMotionEnd), 1);
}

TEST(Game, ClockSpawnsAfterTheEntryDelay) {
    Game g;
    // The first spawn waits 0.4 s; after restart the wait is 0.6 s.
    g.update(0.39f);
    EXPECT_FALSE(g.pieceActive);
    g.update(0.02f);
    EXPECT_TRUE(g.pieceActive);
    EXPECT_EQ(g.queue.size(), 5u);

    g.restart();
    g.update(0.59f);
    EXPECT_FALSE(g.pieceActive);
    g.update(0.02f);
    EXPECT_TRUE(g.pieceActive);

    // A lock and the next spawn never share a call.
    g.hardDrop();
    g.update(1.0f);
    EXPECT_TRUE(g.pieceActive);
}

TEST(Game, LockDelayShortensWithLines) {
    // Each pair gives the lock delay expected at that line count, 0.55 s down to 0.35 s, and each
    // is checked 0.01 s either side.
    for (auto [lines, delay] : {std::pair{0, 0.55f}, {19, 0.55f}, {200, 0.55f - 0.2f * 10 / 19}, {380, 0.35f},
                                {1000, 0.35f}}) {
        Game g;
        g.lines = lines;
        place(g, 1, 0, 4, 20);
        g.update(delay - 0.01f);
        EXPECT_TRUE(g.pieceActive) << lines;
        g.update(0.02f);
        EXPECT_FALSE(g.pieceActive) << lines;
    }
}

TEST(Game, ClockEasesThePieceAndFadesTheGlow) {
    Game g;
    place(g, 2, 0, 3, 10);
    // Two rows behind, after 0.1 s the gap is 2·e^-2.2, so it shrinks at a rate of 22 per second;
    // the glow falls 0.25 per second and stops at 0.
    g.visualY = 8.0f;
    g.cells[21][0] = {3, 1.0f, false};
    g.update(0.1f);
    EXPECT_FLOAT_EQ(g.visualX, 3.0f);
    EXPECT_NEAR(g.visualY, 10.0f - 2.0f * std::exp(-2.2f), 1e-5);
    EXPECT_FLOAT_EQ(g.cells[21][0].lockGlow, 0.975f);
    g.update(10.0f);
    EXPECT_FLOAT_EQ(g.cells[21][0].lockGlow, 0.0f);
}

TEST(Game, RowsAboveAClearHoldThenSettle) {
    Game g;
    g.cells[17][4].piece = 5;
    for (int row = 20; row < 22; ++row) fillRow(g, row, {0, 1});
    place(g, 1, 0, 0, 20);
    g.lockPiece(false);
    ASSERT_EQ(g.events.back().type, T::LineClear);
    ASSERT_EQ(g.events.back().count, 2);
    // Two rows cleared: the cell from row 17 is now on row 19, and rowFall 2 keeps it drawn where
    // it was.
    EXPECT_EQ(g.cells[19][4].piece, 5);
    EXPECT_FLOAT_EQ(g.rowFall[19], 2.0f);
    EXPECT_FLOAT_EQ(g.rowFall[0], 0.0f);
    EXPECT_FLOAT_EQ(g.rowFall[1], 0.0f);

    // The offset holds for the 0.3 s clear time, then eases down to exactly 0.
    g.update(0.29f);
    EXPECT_FLOAT_EQ(g.rowFall[19], 2.0f);
    g.update(0.02f);
    EXPECT_LT(g.rowFall[19], 2.0f);
    for (int i = 0; i < 200; ++i) g.update(0.01f);
    EXPECT_EQ(g.rowFall[19], 0.0f);
}

TEST(Game, ReviewBoardOverManySeeds) {
    for (uint64_t seed = 0; seed < 2000; ++seed) {
        Game g;
        g.reset(seed);
        const uint64_t rngBefore = g.rng;
        const std::deque<int> queueBefore = g.queue;
        g.fillBoardForReview(seed * 7919);

        // Every column must be solid from the bottom with nothing above it, exactly one empty, the
        // others 3 to 10 high.
        int emptyColumns = 0;
        for (int col = 0; col < BOARD_COLUMNS; ++col) {
            int height = 0;
            while (height < BOARD_ROWS && g.cells[BOARD_ROWS - 1 - height][col].piece >= 0) ++height;
            for (int row = 0; row < BOARD_ROWS - height; ++row)
                ASSERT_EQ(g.cells[row][col].piece, -1) << "gap in column " << col;
            if (height == 0) {
                ++emptyColumns;
                continue;
            }
            ASSERT_GE(height, 3);
            ASSERT_LE(height, 10);
        }
        ASSERT_EQ(emptyColumns, 1);
        // Filling must leave the random state and queue as they were, with a falling piece and a
        // held type 0 to 6.
        ASSERT_EQ(g.rng, rngBefore);
        ASSERT_EQ(g.queue, queueBefore);
        ASSERT_TRUE(g.pieceActive);
        ASSERT_GE(g.holdType, 0);
        ASSERT_LT(g.holdType, 7);
        ASSERT_FALSE(g.holdUsed);
    }

    Game a, b;
    // The same seed gives the same board, hold and falling piece.
    a.fillBoardForReview(99);
    b.fillBoardForReview(99);
    EXPECT_EQ(a.holdType, b.holdType);
    EXPECT_EQ(a.piece.type, b.piece.type);
    for (int row = 0; row < BOARD_ROWS; ++row)
        for (int col = 0; col < BOARD_COLUMNS; ++col)
            ASSERT_EQ(a.cells[row][col].piece, b.cells[row][col].piece);
}

TEST(Game, ReviewBoardColoursComeInTwoByTwoPatches) {
    Game g;
    const uint64_t seed = 1234;
    g.fillBoardForReview(seed);
    for (int col = 0; col < BOARD_COLUMNS; ++col) {
        const int pair = col / 2, p = pair % 2;
        for (int k = 0; k < 3; ++k) {
            const BoardCell& cell = g.cells[21 - k][col];
            if (cell.piece < 0) continue;
            // Neighbouring column pairs stagger their patches: with p 0, rows 21 and 20 share key
            // 0, row 19 key 1; with p 1, row 21 takes key 0, rows 20 and 19 key 1.
            const uint64_t v = seed + 977ull * pair + 131ull * ((p + k) / 2);
            EXPECT_EQ(cell.piece, static_cast<int>(splitmix64(v) % 7));
            EXPECT_EQ(cell.lockGlow, 0.0f);
            EXPECT_FALSE(cell.hardDropped);
        }
    }
}
