// The falling-block game: a 10 x 22 board (two hidden rows on top), the seven
// pieces with rotation and wall kicks, the seven-piece bag, moves, locking,
// line clears, scoring, the slow-motion meter and the game clock. It knows
// nothing of time sources, input, music or drawing: the programs call its
// operations, read its fields and consume its event list.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

constexpr int BOARD_COLUMNS = 10;
constexpr int BOARD_ROWS = 22;
constexpr int PIECE_TYPES = 7;
constexpr int SLOW_METER_FULL = 12;

// Type 0..6 (I, O, T, S, Z, J, L), quarter turns clockwise, and the board
// column and row of the top-left corner of the piece's box.
struct Piece {
    int32_t type = 0;
    int32_t rotation = 0;
    int32_t x = 3;
    int32_t y = 0;
};

struct BoardCell {
    int8_t piece = -1;      // -1 empty, else the type of the piece that left it
    float lockGlow = 0.0f;  // 1 when locked, fades to 0
    bool hardDropped = false;
};

struct EventCell {
    int32_t x = 0;  // column
    int32_t y = 0;  // row
    int32_t piece = 0;
};

enum class GameEventType : int32_t {
    Move = 0,
    Rotate = 1,
    Lock = 2,
    HardDrop = 3,
    LineClear = 4,
    Hold = 5,
    Spawn = 6,
    TopOut = 7,
    MeterFull = 8,
    SlowMotionStart = 9,
    SlowMotionEnd = 10,
};

struct GameEvent {
    GameEventType type = GameEventType::Move;
    int count = 0;            // Rotate: direction; HardDrop: rows dropped; LineClear: rows cleared
    int points = 0;           // LineClear: points awarded
    int bonus = 0;            // LineClear: four-row bonus (0, 400 or 800)
    bool backToBack = false;  // LineClear: a four-row clear after a four-row clear
    float column = 0.0f;      // the piece's column after the action, or its mean cell column
    std::vector<EventCell> cells;
};

struct Game {
    BoardCell cells[BOARD_ROWS][BOARD_COLUMNS];
    Piece piece;
    bool pieceActive = false;
    int holdType = -1;
    bool holdUsed = false;
    std::deque<int> queue;  // next pieces, front = next
    std::vector<int> bag;   // rest of the current bag, taken from the back
    uint64_t rng = 0x910a2dec89025cc1ull;
    float lockTimer = 0.0f;
    int lockResets = 0;
    bool grounded = false;
    float entryDelay = 0.0f;
    float rowFall[BOARD_ROWS] = {};  // rows still to fall per board row (clear animation)
    float clearTimer = 0.0f;
    bool gameOver = false;
    float visualX = 0.0f;  // eased piece position for drawing
    float visualY = 0.0f;
    int score = 0;
    int lines = 0;
    int best = 0;
    int combo = -1;
    int slowMeter = 0;
    bool slowMotion = false;
    bool lastClearWasQuad = false;
    float slowMotionLeft = 0.0f;
    std::vector<GameEvent> events;  // since the owner last cleared the list
    std::vector<std::vector<EventCell>> spareCells;  // storage of cleared events' cells

    Game();

    void reset(uint64_t seed);  // a new game with a new piece sequence
    void restart();             // a new game after a top-out; the piece sequence goes on
    int nextFromBag();

    void pieceCells(const Piece& p, int out[4][2]) const;  // (column, row) of each cell
    bool collides(const Piece& p) const;
    int ghostRow() const;  // the row the falling piece would land on

    void spawnPiece(int type);  // bring a piece in, or top out
    bool movePiece(int dx);
    bool rotatePiece(int dir);  // clockwise for dir > 0
    bool softDrop();
    void hardDrop();
    void holdPiece();
    void gravityStep();
    void fillBoardForReview(uint64_t seed);

    void lockPiece(bool hardDropped);
    void update(float dt);  // the game clock
    bool startSlowMotion();
    void chargeSlowMotion();
    // Empties the event list; the events' cell lists keep their storage for
    // later events, so that a running game stops allocating.
    void clearEvents();

private:
    // An event whose cell list reuses the storage of a cleared one.
    GameEvent eventWithCells(GameEventType type);
    void clearBoard();
    // The board and the per-game state of reset and restart; the sequence,
    // best score, events and timers stay.
    void startNewGame(float firstPieceDelay);
    void afterMove();  // lock-timer bookkeeping after a successful move
    bool fitsBelow() const;
    EventCell eventCell(int column, int row) const;
};
