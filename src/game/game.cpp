/*
 * Runs the falling-block game held in Game. A seeded seven-piece bag feeds a five-piece queue, and
 * spawnPiece places the next piece. Player moves, gravity and the lock timer in update move that
 * piece until lockPiece writes it into the board, clears full rows, scores and fills the
 * slow-motion meter. Every operation appends GameEvents to events rather than calling out; the
 * owner reads them and calls clearEvents, which returns their cell vectors to spareCells for
 * eventWithCells to reuse. update is the only clock: it runs slow motion, row-fall easing, glow
 * fading, the lock delay and the entry delay before each spawn.
 */
#include "game/game.h"

#include "game/random.h"

#include <algorithm>
#include <cmath>

namespace {

// Four cells inside an n-by-n box; pieceCells turns the cells about the box, so box decides the
// pivot: 4 for I, 2 for O, 3 for the rest.
struct PieceShape {
    int box;
    int cells[4][2];  // (column, row) inside the box at rotation 0
};

constexpr PieceShape PIECE_SHAPES[PIECE_TYPES] = {
    {4, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},  // I
    {2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},  // O
    {3, {{1, 0}, {0, 1}, {1, 1}, {2, 1}}},  // T
    {3, {{1, 0}, {2, 0}, {0, 1}, {1, 1}}},  // S
    {3, {{0, 0}, {1, 0}, {1, 1}, {2, 1}}},  // Z
    {3, {{0, 0}, {0, 1}, {1, 1}, {2, 1}}},  // J
    {3, {{2, 0}, {0, 1}, {1, 1}, {2, 1}}},  // L
};

// Wall kicks [rotation before the turn][0 clockwise, 1 counter-clockwise][test]
// as (dx, dy) with dy counted upward.
using KickTable = int[4][2][5][2];

// rotatePiece tries the five offsets in order and keeps the first that does not collide; test 0 is
// (0, 0) in every entry, the plain turn.
constexpr KickTable JLSTZ_KICKS = {
    {{{0, 0}, {-1, 0}, {-1, 1}, {0, -2}, {-1, -2}}, {{0, 0}, {1, 0}, {1, 1}, {0, -2}, {1, -2}}},
    {{{0, 0}, {1, 0}, {1, -1}, {0, 2}, {1, 2}}, {{0, 0}, {1, 0}, {1, -1}, {0, 2}, {1, 2}}},
    {{{0, 0}, {1, 0}, {1, 1}, {0, -2}, {1, -2}}, {{0, 0}, {-1, 0}, {-1, 1}, {0, -2}, {-1, -2}}},
    {{{0, 0}, {-1, 0}, {-1, -1}, {0, 2}, {-1, 2}}, {{0, 0}, {-1, 0}, {-1, -1}, {0, 2}, {-1, 2}}},
};

constexpr KickTable I_KICKS = {
    {{{0, 0}, {-2, 0}, {1, 0}, {-2, -1}, {1, 2}}, {{0, 0}, {-1, 0}, {2, 0}, {-1, 2}, {2, -1}}},
    {{{0, 0}, {-1, 0}, {2, 0}, {-1, 2}, {2, -1}}, {{0, 0}, {2, 0}, {-1, 0}, {2, 1}, {-1, -2}}},
    {{{0, 0}, {2, 0}, {-1, 0}, {2, 1}, {-1, -2}}, {{0, 0}, {1, 0}, {-2, 0}, {1, -2}, {-2, 1}}},
    {{{0, 0}, {1, 0}, {-2, 0}, {1, -2}, {-2, 1}}, {{0, 0}, {-2, 0}, {1, 0}, {-2, -1}, {1, 2}}},
};

// Base points by rows cleared at once, indexed by the count capped at 4, e.g. two rows give 300.
constexpr int LINE_POINTS[5] = {0, 100, 300, 500, 800};

// Empty cell: piece -1, no glow, not hard-dropped.
constexpr BoardCell EMPTY_CELL{};

GameEvent makeEvent(GameEventType type) {
    GameEvent e;
    e.type = type;
    return e;
}

} // namespace

Game::Game() {
    // Room for a busy frame's events and their cells (a frame has at most four
    // events with cells: hard drop, lock, clear, top-out), so that a running
    // game does not allocate.
    events.reserve(32);
    spareCells.reserve(32);
    // Four vectors, each able to hold the whole board, are ready for eventWithCells before any
    // event has been cleared.
    for (int k = 0; k < 4; ++k) {
        spareCells.emplace_back();
        spareCells.back().reserve(BOARD_ROWS * BOARD_COLUMNS);
    }
    // Seed 1 gives a fixed sequence until the owner calls reset with its own seed.
    reset(1);
}

void Game::clearEvents() {
    // Only vectors that own storage go back to the pool; events built by makeEvent have an empty,
    // unallocated list.
    for (GameEvent& e : events)
        if (e.cells.capacity() > 0) spareCells.push_back(std::move(e.cells));
    events.clear();
}

GameEvent Game::eventWithCells(GameEventType type) {
    GameEvent e = makeEvent(type);
    if (!spareCells.empty()) {
        e.cells = std::move(spareCells.back());
        spareCells.pop_back();
        // clear empties the reused vector but keeps its capacity.
        e.cells.clear();
    }
    // Room for every cell of the board, so that lists handed round never grow.
    e.cells.reserve(BOARD_ROWS * BOARD_COLUMNS);
    return e;
}

void Game::clearBoard() {
    for (auto& row : cells)
        for (auto& cell : row) cell = EMPTY_CELL;
    // rowFall is zeroed too, so no collapse animation carries into the new board.
    std::fill(std::begin(rowFall), std::end(rowFall), 0.0f);
}

void Game::startNewGame(float firstPieceDelay) {
    clearBoard();
    holdType = -1;
    holdUsed = false;
    score = 0;
    lines = 0;
    // -1 means no clear yet: the first clear raises combo to 0 and so earns no combo points.
    combo = -1;
    slowMeter = 0;
    slowMotion = false;
    lastClearWasQuad = false;
    slowMotionLeft = 0.0f;
    pieceActive = false;
    // With pieceActive false, update counts this delay down before spawning the first piece.
    entryDelay = firstPieceDelay;
}

void Game::reset(uint64_t seed) {
    startNewGame(0.4f);
    // The seed is hashed once; bag and queue are then refilled so five pieces are known before the
    // first spawn.
    rng = splitmix64(seed);
    bag.clear();
    queue.clear();
    for (int i = 0; i < 5; ++i) queue.push_back(nextFromBag());
}

void Game::restart() {
    startNewGame(0.6f);
    // update does nothing while gameOver is set, so it is cleared here; bag, queue and rng are
    // kept, and the sequence continues.
    gameOver = false;
}

int Game::nextFromBag() {
    if (bag.empty()) {
        bag = {0, 1, 2, 3, 4, 5, 6};
        // Fisher–Yates: for i from 7 down to 2, slot i-1 swaps with a random slot in 0..i-1, so
        // each type comes once per seven draws.
        for (int i = 7; i >= 2; --i) {
            int j = static_cast<int>(rng::next(rng) % static_cast<uint64_t>(i));
            std::swap(bag[i - 1], bag[j]);
        }
    }
    // Pieces are taken from the back; the bag refills only once all seven are used.
    int type = bag.back();
    bag.pop_back();
    return type;
}

void Game::pieceCells(const Piece& p, int out[4][2]) const {
    const PieceShape& shape = PIECE_SHAPES[p.type];
    const int n = shape.box;
    // Normalises negative rotations too, e.g. -1 becomes 3.
    const int r = ((p.rotation % 4) + 4) % 4;
    for (int i = 0; i < 4; ++i) {
        const int cx = shape.cells[i][0];
        const int cy = shape.cells[i][1];
        int col = cx, row = cy;
        switch (r) {
        // A clockwise quarter turn maps (col, row) to (n-1-row, col); e.g. the T's top cell (1, 0)
        // goes to (2, 1) at rotation 1.
        case 1: col = n - 1 - cy; row = cx; break;
        case 2: col = n - 1 - cx; row = n - 1 - cy; break;
        case 3: col = cy; row = n - 1 - cx; break;
        default: break;
        }
        out[i][0] = p.x + col;
        out[i][1] = p.y + row;
    }
}

bool Game::collides(const Piece& p) const {
    int c[4][2];
    pieceCells(p, c);
    for (auto& cell : c) {
        const int col = cell[0], row = cell[1];
        // Cells past the sides or bottom collide, but rows above the top (negative) do not, so a
        // piece may stick out over the board.
        if (col < 0 || col >= BOARD_COLUMNS || row >= BOARD_ROWS) return true;
        if (row >= 0 && cells[row][col].piece >= 0) return true;
    }
    return false;
}

bool Game::fitsBelow() const {
    // False means the piece is grounded.
    Piece below = piece;
    below.y += 1;
    return !collides(below);
}

int Game::ghostRow() const {
    Piece p = piece;
    // A piece that already collides reports the row above it; the loop ends because rows past the
    // bottom always collide.
    if (collides(p)) return p.y - 1;
    while (true) {
        p.y += 1;
        if (collides(p)) return p.y - 1;
    }
}

EventCell Game::eventCell(int column, int row) const {
    // The cell must lie on the board; piece is the type stored there, -1 if empty.
    return {column, row, cells[row][column].piece};
}

void Game::spawnPiece(int type) {
    if (type < 0 || type >= PIECE_TYPES) return;
    // Fields are type, rotation, x, y: rotation 0 at row 0, O at column 4 and the others at column
    // 3.
    piece = {type, 0, type == 1 ? 4 : 3, 0};

    // An overlapping spawn ends the game: TopOut lists every filled cell before the board is
    // emptied, best keeps the score, and a running slow motion ends with its own event.
    if (collides(piece)) {
        GameEvent topOut = eventWithCells(GameEventType::TopOut);
        for (int row = 0; row < BOARD_ROWS; ++row)
            for (int col = 0; col < BOARD_COLUMNS; ++col)
                if (cells[row][col].piece >= 0) topOut.cells.push_back(eventCell(col, row));
        events.push_back(std::move(topOut));
        for (auto& row : cells)
            for (auto& cell : row) cell = EMPTY_CELL;
        best = std::max(best, score);
        if (slowMotion) {
            slowMotion = false;
            slowMotionLeft = 0.0f;
            events.push_back(makeEvent(GameEventType::SlowMotionEnd));
        }
        gameOver = true;
        pieceActive = false;
        return;
    }

    // The piece starts one row lower when there is room.
    if (fitsBelow()) piece.y = 1;
    pieceActive = true;
    lockTimer = 0.0f;
    lockResets = 0;
    grounded = false;
    // The drawn position snaps to the new piece instead of easing from the last one.
    visualX = static_cast<float>(piece.x);
    visualY = static_cast<float>(piece.y);
    events.push_back(makeEvent(GameEventType::Spawn));
}

void Game::afterMove() {
    const bool g = !fitsBelow();
    // A move that leaves the piece on the ground restarts the lock timer only while lockResets is
    // at most 14, and counts only when it was already grounded; after 15 counted resets, moves no
    // longer delay the lock. Landing from the air restarts the timer without counting.
    if (g && lockResets <= 14) {
        lockTimer = 0.0f;
        if (grounded) ++lockResets;
    }
    grounded = g;
}

bool Game::movePiece(int dx) {
    if (!pieceActive) return false;
    Piece moved = piece;
    moved.x += dx;
    if (collides(moved)) return false;
    piece = moved;
    afterMove();
    // Blocked moves return early with no event; the event carries the new column.
    GameEvent e = makeEvent(GameEventType::Move);
    e.column = static_cast<float>(piece.x);
    events.push_back(std::move(e));
    return true;
}

bool Game::rotatePiece(int dir) {
    if (!pieceActive || piece.type == 1) return false;
    const int from = ((piece.rotation % 4) + 4) % 4;
    // Kick column 0 is clockwise, 1 counter-clockwise; the new rotation adds 1 or 3 modulo 4.
    const int direction = dir > 0 ? 0 : 1;
    const KickTable& kicks = piece.type == 0 ? I_KICKS : JLSTZ_KICKS;

    Piece turned = piece;
    turned.rotation = dir > 0 ? (from + 1) % 4 : (from + 3) % 4;
    for (const auto& test : kicks[from][direction]) {
        Piece candidate = turned;
        candidate.x = piece.x + test[0];
        // Kick dy counts upward and board rows downward, so it is subtracted: (-1, 1) moves one
        // column left and one row up.
        candidate.y = piece.y - test[1];
        if (collides(candidate)) continue;
        piece = candidate;
        // The drawn position snaps so a kick is not eased across.
        visualX = static_cast<float>(piece.x);
        visualY = static_cast<float>(piece.y);
        afterMove();
        GameEvent e = makeEvent(GameEventType::Rotate);
        e.count = dir;
        e.column = static_cast<float>(piece.x);
        events.push_back(std::move(e));
        return true;
    }
    // All five tests collided; the piece is unchanged and no event is sent.
    return false;
}

// One row down for 1 point, with no event.
bool Game::softDrop() {
    if (!pieceActive || !fitsBelow()) return false;
    piece.y += 1;
    score += 1;
    afterMove();
    return true;
}

void Game::hardDrop() {
    if (!pieceActive) return;
    // A piece that already collides has a landing row above it: it drops no rows.
    const int rows = std::max(ghostRow() - piece.y, 0);
    piece.y += rows;
    // Two points per row, e.g. 10 rows give 20.
    score += 2 * rows;

    GameEvent e = eventWithCells(GameEventType::HardDrop);
    e.count = rows;
    e.column = static_cast<float>(piece.x);
    int c[4][2];
    pieceCells(piece, c);
    for (auto& cell : c) e.cells.push_back({cell[0], cell[1], piece.type});
    events.push_back(std::move(e));

    visualY = static_cast<float>(piece.y);
    // Locks at once, marking the cells as hard-dropped.
    lockPiece(true);
}

// With nothing held, the next queued piece comes in and the queue is refilled from the bag;
// holdUsed blocks a second hold until lockPiece clears it.
void Game::holdPiece() {
    if (!pieceActive || holdUsed) return;
    int type = holdType;
    holdType = piece.type;
    if (type < 0) {
        type = queue.front();
        queue.pop_front();
        queue.push_back(nextFromBag());
    }
    spawnPiece(type);
    holdUsed = true;
    events.push_back(makeEvent(GameEventType::Hold));
}

// One row down when free, with no points and no event.
void Game::gravityStep() {
    if (!pieceActive || !fitsBelow()) return;
    piece.y += 1;
    afterMove();
}

void Game::fillBoardForReview(uint64_t seed) {
    // A private state derived from the seed picks a gap column, the column heights, the held type
    // and the falling type, so the same seed gives the same board.
    uint64_t s = seed ^ 0xf111b0a4dull;
    rng::next(s);
    const int gap = static_cast<int>(rng::next(s) % 10);
    int h = static_cast<int>(rng::next(s) % 4) + 5;

    clearBoard();
    gameOver = false;

    for (int c = 0; c < BOARD_COLUMNS; ++c) {
        h += static_cast<int>(rng::next(s) % 5);
        // Heights drift up by 0..4 per column; under 5 becomes 3, otherwise they are capped at 12
        // and lowered by 2, so columns stay 3 to 10 rows tall.
        h = h < 5 ? 3 : std::min(h, 12) - 2;
        if (c == gap) continue;
        const int pair = c / 2;
        const int p = pair % 2;
        for (int k = 0; k < h; ++k) {
            // Types depend on the column pair and on (p + k) / 2, so cells form two-row bands,
            // offset by one row in every other pair.
            const uint64_t v = seed + 977ull * static_cast<uint64_t>(pair) +
                               131ull * static_cast<uint64_t>((p + k) / 2);
            cells[BOARD_ROWS - 1 - k][c].piece = static_cast<int8_t>(splitmix64(v) % 7);
        }
    }

    holdType = static_cast<int>(rng::next(s) % 7);
    holdUsed = false;
    spawnPiece(static_cast<int>(rng::next(s) % 7));
}

void Game::lockPiece(bool hardDropped) {
    if (!pieceActive) return;
    int c[4][2];
    pieceCells(piece, c);

    GameEvent lock = eventWithCells(GameEventType::Lock);
    int columnSum = 0;
    for (auto& cell : c) {
        const int col = cell[0], row = cell[1];
        // Cells above the top row are not stored but still appear in the Lock event.
        if (row >= 0) cells[row][col] = {static_cast<int8_t>(piece.type), 1.0f, hardDropped};
        lock.cells.push_back({col, row, piece.type});
        columnSum += col;
    }
    // Mean column of the four cells, e.g. 3, 4, 4, 5 give 4.
    lock.column = static_cast<float>(columnSum) * 0.25f;
    const float lockColumn = lock.column;
    events.push_back(std::move(lock));

    pieceActive = false;
    holdUsed = false;

    bool full[BOARD_ROWS];
    int n = 0;
    for (int row = 0; row < BOARD_ROWS; ++row) {
        full[row] = std::all_of(std::begin(cells[row]), std::end(cells[row]),
                                [](const BoardCell& cell) { return cell.piece >= 0; });
        n += full[row] ? 1 : 0;
    }
    // No clear: the combo ends and the next piece comes after a short delay.
    if (n == 0) {
        combo = -1;
        entryDelay = 0.06f;
        return;
    }

    GameEvent clear = eventWithCells(GameEventType::LineClear);
    // Cleared cells are captured before the collapse overwrites them.
    for (int row = 0; row < BOARD_ROWS; ++row)
        if (full[row])
            for (int col = 0; col < BOARD_COLUMNS; ++col) clear.cells.push_back(eventCell(col, row));

    // Collapse: rows that stay move down to the next free row from the bottom and
    // remember how far they still have to fall on screen.
    int dest = BOARD_ROWS - 1;
    // dest is the next row to fill from the bottom; with row 21 full, row 20 moves to 21 and
    // rowFall[21] becomes rowFall[20] + 1, so it is drawn a row higher and eases down.
    for (int row = BOARD_ROWS - 1; row >= 0; --row) {
        if (full[row]) continue;
        if (dest != row) std::copy(std::begin(cells[row]), std::end(cells[row]), cells[dest]);
        rowFall[dest] = rowFall[row] + static_cast<float>(dest - row);
        --dest;
    }
    // Rows left above the kept ones are emptied.
    for (; dest >= 0; --dest) {
        std::fill(std::begin(cells[dest]), std::end(cells[dest]), EMPTY_CELL);
        rowFall[dest] = 0.0f;
    }

    combo += 1;
    const bool quad = n >= 4;
    const bool backToBack = quad && lastClearWasQuad;
    const int bonus = quad ? (backToBack ? 800 : 400) : 0;
    // E.g. a four-row clear right after another four-row clear, second clear in a row: combo 1, 50
    // + 800 + 800 = 1650.
    const int points = 50 * combo + LINE_POINTS[std::min(n, 4)] + bonus;
    lastClearWasQuad = quad;
    score += points;
    lines += n;

    bool meterFilled = false;
    if (!slowMotion) {
        // The meter gains a point per row plus one for a four-row clear, but not during slow
        // motion; MeterFull fires only on the clear that reaches SLOW_METER_FULL.
        const int m = slowMeter + n + (quad ? 1 : 0);
        meterFilled = slowMeter < SLOW_METER_FULL && m >= SLOW_METER_FULL;
        slowMeter = std::min(m, SLOW_METER_FULL);
    }
    best = std::max(best, score);

    clear.count = n;
    clear.points = points;
    clear.bonus = bonus;
    clear.backToBack = backToBack;
    clear.column = lockColumn;
    events.push_back(std::move(clear));
    if (meterFilled) events.push_back(makeEvent(GameEventType::MeterFull));

    entryDelay = 0.5f;
    // update holds rowFall still until this timer runs out.
    clearTimer = 0.3f;
}

bool Game::startSlowMotion() {
    // Needs a full meter and empties it; update counts the 10 seconds down.
    if (slowMotion || gameOver || slowMeter < SLOW_METER_FULL) return false;
    slowMotion = true;
    slowMotionLeft = 10.0f;
    slowMeter = 0;
    events.push_back(makeEvent(GameEventType::SlowMotionStart));
    return true;
}

void Game::chargeSlowMotion() {
    // Fills the meter at once; no event when it is already full.
    if (slowMotion || gameOver || slowMeter == SLOW_METER_FULL) return;
    slowMeter = SLOW_METER_FULL;
    events.push_back(makeEvent(GameEventType::MeterFull));
}

void Game::update(float dt) {
    if (gameOver) return;

    if (slowMotion) {
        slowMotionLeft -= dt;
        if (slowMotionLeft <= 0.0f) {
            slowMotion = false;
            slowMotionLeft = 0.0f;
            events.push_back(makeEvent(GameEventType::SlowMotionEnd));
        }
    }

    clearTimer = std::max(clearTimer - dt, 0.0f);
    // Row fall shrinks by e^(-7 dt) per frame once clearTimer is 0, about 0.89 at dt = 1/60, and
    // snaps to 0 below 0.001.
    const float settle = std::exp(-7.0f * dt);
    for (int row = 0; row < BOARD_ROWS; ++row) {
        if (clearTimer == 0.0f) rowFall[row] *= settle;
        if (rowFall[row] < 0.001f) rowFall[row] = 0.0f;
        // Glow falls from 1 to 0 in four seconds.
        for (auto& cell : cells[row]) cell.lockGlow = std::max(cell.lockGlow - 0.25f * dt, 0.0f);
    }

    if (pieceActive) {
        visualX = static_cast<float>(piece.x);
        const float y = static_cast<float>(piece.y);
        // visualY eases toward the real row; visualX follows at once.
        visualY = y + (visualY - y) * std::exp(-22.0f * dt);
        grounded = !fitsBelow();
        if (grounded) {
            lockTimer += dt;
            // The lock delay falls from 0.55 s in 19 steps of 20 lines to 0.35 s.
            const float steps = static_cast<float>(std::min(lines / 20, 19));
            // E.g. at 100 lines, steps is 5 and the delay is 0.55 - 0.2 * 5 / 19, about 0.497 s.
            if (lockTimer >= 0.55f - 0.2f * steps / 19.0f) lockPiece(false);
        } else {
            lockTimer = 0.0f;
        }
    } else {
        entryDelay -= dt;
        if (entryDelay <= 0.0f && !queue.empty()) {
            const int type = queue.front();
            // Each spawn takes the queue front and refills the back from the bag, so the queue
            // keeps its length.
            queue.pop_front();
            queue.push_back(nextFromBag());
            spawnPiece(type);
        }
    }
}
