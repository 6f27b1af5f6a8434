// Game-event effects in whole frames at 320 x 180: every lock effect 0.3 s
// after a lock, every line-clear style half way, every slow-motion figure,
// every four-row-clear animation and the meter ring. Each frame is saved under
// test-frames/effects/ (with a contact sheet per group), must differ from the
// same frame without its effect, and must come out the same in a second run.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "contact_sheet.h"
#include "game/game.h"
#include "game/scene.h"
#include "game/scene_code.h"
#include "gl_harness.h"
#include "renderer/effects.h"
#include "renderer/frame.h"
#include "renderer/lock_effects.h"
#include "renderer/renderer.h"
#include "test_frames.h"

namespace {

constexpr int W = 320;
constexpr int H = 180;
constexpr double TIME = 1.0;
constexpr int NO_EFFECT = LOCK_EFFECT_COUNT;  // outside 0..30: the neutral look, no extras

// Two frames are apart when enough pixels change by more than a few levels
// (the quietest shot, HEARTBEAT between its two beats, changes about 20).
constexpr int VISIBLE_LEVELS = 3;
constexpr int APART_PIXELS = 12;

// A NIGHT scene on the plain VOID background without particle layers, camera
// sway or rays, so that only the effects change; CHAMFER blocks draw quickly
// in software GL.
Scene effectsScene() {
    SceneCode code;
    code[FIELD_MOOD] = MOOD_NIGHT;
    code[FIELD_PALETTE] = 20;
    code[FIELD_HUE] = 13;
    code[FIELD_BACKGROUND] = 4;  // VOID
    code[FIELD_BLOCKS] = 1;      // SOLID
    code[FIELD_SHAPE] = 4;       // CHAMFER
    Scene scene = expandScene(code);
    scene.layerCount = 0;
    scene.swayAmount = 0.0f;
    scene.rays = 0.0f;
    scene.lockEffect = NO_EFFECT;
    return scene;
}

// A settled stack of four rows with gaps, and no falling piece.
Game stackGame() {
    Game game;
    game.reset(5);
    game.pieceActive = false;
    for (int r = 18; r < BOARD_ROWS; ++r) {
        for (int c = 0; c < BOARD_COLUMNS; ++c) {
            if ((c * 3 + r) % 7 == 0) continue;
            game.cells[r][c].piece = static_cast<int8_t>((c + r) % PIECE_TYPES);
        }
    }
    return game;
}

// A T piece pointing up, landed on the stack at columns 3..5.
std::vector<EventCell> tPiece() { return {{4, 16, 2}, {3, 17, 2}, {4, 17, 2}, {5, 17, 2}}; }

// Cells beside the T piece in its lower row 17 (column 9 left open, so that
// the row stays incomplete), for the effects that act on a lock's rows.
constexpr int BESIDE_ROW = 17;
constexpr int BESIDE_COLUMNS[] = {0, 1, 2, 6, 7, 8};

// The effect state of a renderer that has shown nothing yet, so that every
// frame starts from the same generator state.
void resetEffects(Renderer& r) {
    r.rng = RENDERER_RNG_START;
    r.bursts.clear();
    r.sprites.clear();
    r.clearingCells.clear();
    r.quadClears.clear();
    r.fxGlow.clear();
    r.effectGlow.clear();
    r.flash = r.clearFlash = r.boardGlow = 0.0f;
    r.lockAge = 99.0f;
    r.lockCenter = {};
    r.slowMotionFxOn = false;
    r.slowMotionLevel = 0.0f;
    r.slowMotionFxTime = 0.0f;
    r.slowMotionFxSeed = 1;
    r.meterLevel = 0.0f;
    r.meterPulse = 0.0f;
}

struct Shot {
    std::string name;
    std::string baseline;  // the shot without the effect
    std::function<void(Renderer&, Game&)> setup;
    bool frozen = false;   // drawn as a paused frame (no effect update, no meter)
};

std::vector<uint8_t> render(Renderer& r, const Scene& scene, const Shot& shot) {
    r.previous = r.current = r.blended = scene;
    resetEffects(r);
    Game game = stackGame();
    shot.setup(r, game);
    r.autoExposure = 1.0f;
    r.legibility = 0.0f;
    r.sideLuma = 0.0f;
    r.renderFrame(game, MusicLevels{}, shot.frozen, {}, TIME, 0.0f, 1.0f);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    r.grabFrame(rgb, w, h);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    return rgb;
}

// Advances the effects by seconds in 0.1 s steps, as frames would, without drawing.
void advance(Renderer& r, const Game& game, float seconds) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += 0.1f) {
        advanceFrame(r, game, MusicLevels{}, false, TIME, std::min(0.1f, seconds - t));
    }
}

bool pixelApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t i) {
    const int d = std::max({std::abs(a[i] - b[i]), std::abs(a[i + 1] - b[i + 1]), std::abs(a[i + 2] - b[i + 2])});
    return d > VISIBLE_LEVELS;
}

int pixelsApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int count = 0;
    for (size_t i = 0; i + 2 < std::min(a.size(), b.size()); i += 3) count += pixelApart(a, b, i);
    return count;
}

// Pixels apart within the screen square of one board cell (frames bottom row first).
int cellPixelsApart(const Renderer& r, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                    int column, int row) {
    const Vec2 low = r.projectToScreen({column - 5.0f, 12.0f - row, 0.0f});  // top left, y down
    const Vec2 high = r.projectToScreen({column - 4.0f, 11.0f - row, 0.0f});
    int count = 0;
    for (int y = std::max(static_cast<int>(low.y), 0); y < std::min(static_cast<int>(high.y) + 1, H); ++y) {
        for (int x = std::max(static_cast<int>(low.x), 0); x < std::min(static_cast<int>(high.x) + 1, W); ++x) {
            count += pixelApart(a, b, (static_cast<size_t>(H - 1 - y) * W + x) * 3);
        }
    }
    return count;
}

std::string padded(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// "HUE SHIFT" as "HUE_SHIFT", for file names.
std::string fileWord(std::string name) {
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// Every shot of the sweep, baselines first.
std::vector<Shot> shots() {
    std::vector<Shot> list;
    // The stack alone, and a paused frame of it (no meter).
    list.push_back({"none", "", [](Renderer&, Game&) {}});
    list.push_back({"none_paused", "", [](Renderer&, Game&) {}, true});

    // Lock effects 0.3 s after the T piece locked; the baseline keeps the
    // lock (its four sphere particles) under no effect.
    const auto lockShot = [](int effect, bool beside = false) {
        return [effect, beside](Renderer& r, Game& game) {
            r.blended.lockEffect = r.previous.lockEffect = r.current.lockEffect = effect;
            if (beside) {
                for (int c : BESIDE_COLUMNS) game.cells[BESIDE_ROW][c].piece = static_cast<int8_t>(c % PIECE_TYPES);
            }
            for (const EventCell& c : tPiece()) {
                BoardCell& cell = game.cells[c.y][c.x];
                cell.piece = static_cast<int8_t>(c.piece);
                cell.lockGlow = 1.0f - 0.3f / 4.0f;
                cell.hardDropped = true;
            }
            GameEvent lock;
            lock.type = GameEventType::Lock;
            lock.cells = tPiece();
            r.onGameEvent(lock);
            advance(r, game, 0.3f);
        };
    };
    list.push_back({"lock_none", "", lockShot(NO_EFFECT)});
    for (int e = 0; e < LOCK_EFFECT_COUNT; ++e) {
        list.push_back({"lock_" + padded(e) + "_" + fileWord(sceneValueName(FIELD_LOCK_EFFECT, e)), "lock_none",
                        lockShot(e)});
    }
    // ROW WAVE again with cells beside the piece in its row, where the wave runs.
    list.push_back({"lock_none_beside", "", lockShot(NO_EFFECT, true)});
    list.push_back({"lock_25_ROW_WAVE_beside", "lock_none_beside", lockShot(lock_effect::ROW_WAVE, true)});

    // Line-clear styles half way through the clear of rows 20 and 21 (taken
    // off the board), particles removed so that only the cells show.
    for (int style = 0; style < CLEAR_STYLE_COUNT; ++style) {
        list.push_back({"clear_style_" + padded(style), "clear_none", [style](Renderer& r, Game& game) {
                            r.blended.clearStyles = {style, style, style};
                            GameEvent clear;
                            clear.type = GameEventType::LineClear;
                            clear.count = 2;
                            for (int row = 20; row < 22; ++row) {
                                for (int c = 0; c < BOARD_COLUMNS; ++c) {
                                    clear.cells.push_back({c, row, (c + row) % PIECE_TYPES});
                                    game.cells[row][c] = BoardCell{};
                                }
                            }
                            r.onGameEvent(clear);
                            float end = 0.0f;
                            for (const ClearingCell& c : r.clearingCells) end = std::max(end, c.delay + c.duration);
                            r.bursts.clear();
                            advanceEffectLists(r, 0.5f * end, 0.0f);
                            r.clearFlash = r.boardGlow = 0.0f;
                        }});
    }
    list.push_back({"clear_none", "", [](Renderer&, Game& game) {
                        for (int row = 20; row < 22; ++row) {
                            for (int c = 0; c < BOARD_COLUMNS; ++c) game.cells[row][c] = BoardCell{};
                        }
                    }});

    // The slow-motion figures at full level, 2 s into slow motion with 6 s
    // left; the baseline is the same moment with the overlay off.
    const auto slowShot = [](int v) {
        return [v](Renderer& r, Game& game) {
            game.slowMotion = true;
            game.slowMotionLeft = 6.0f;
            r.slowMotionFx = std::max(v, 0);
            r.slowMotionFxOn = v >= 0;
            r.slowMotionLevel = v >= 0 ? 1.0f : 0.0f;
            r.slowMotionFxTime = 2.0f;
        };
    };
    list.push_back({"slow_motion_none", "", slowShot(-1)});
    for (int v = 0; v < 7; ++v) {
        list.push_back({"slow_motion_figure_" + std::to_string(v), "slow_motion_none", slowShot(v)});
    }

    // The four-row-clear animations 0.4 s in (0.7 s for the fireworks and
    // the climbing points, whose later stages come then).
    for (int v = 0; v < 7; ++v) {
        list.push_back({"quad_clear_" + std::to_string(v), "none", [v](Renderer& r, Game& game) {
                            r.forcedClearFx = v;
                            testing::internal::CaptureStdout();
                            r.spawnQuadClearAnimation(false, -8.0f);
                            testing::internal::GetCapturedStdout();
                            r.flash = 0.0f;
                            advance(r, game, v == 1 || v == 5 ? 0.7f : 0.4f);
                        }});
    }

    // The meter ring, half full while charging and full.
    list.push_back({"meter_half", "none_paused", [](Renderer& r, Game& game) {
                        game.slowMeter = 6;
                        r.meterLevel = 0.5f;
                    }});
    list.push_back({"meter_full", "none_paused", [](Renderer& r, Game& game) {
                        game.slowMeter = 12;
                        r.meterLevel = 1.0f;
                    }});
    return list;
}

} // namespace

TEST(EffectsGl, EveryEffectIsVisibleAndRepeats) {
    ASSERT_TRUE(useGlContext());
    Renderer r;
    ASSERT_TRUE(r.init(W, H));
    const Scene scene = effectsScene();
    r.setScene(scene, false, 0, 0.0f, 0.0f);
    std::filesystem::create_directories(std::filesystem::path(testFramePath("effects/x")).parent_path());

    const std::vector<Shot> list = shots();
    std::vector<std::vector<uint8_t>> frames;
    for (const Shot& shot : list) {
        frames.push_back(render(r, scene, shot));
        EXPECT_TRUE(saveTestFrame(r, "effects/" + shot.name)) << shot.name;
    }
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    auto frameOf = [&](const std::string& name) -> const std::vector<uint8_t>& {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].name == name) return frames[i];
        }
        ADD_FAILURE() << "no shot " << name;
        return frames[0];
    };
    std::vector<ContactTile> locks, clears, fx;
    for (size_t i = 0; i < list.size(); ++i) {
        const Shot& shot = list[i];
        if (!shot.baseline.empty()) {
            EXPECT_GE(pixelsApart(frames[i], frameOf(shot.baseline)), APART_PIXELS)
                << shot.name << " looks like " << shot.baseline;
        }
        ContactTile tile = tileFromBottomUp(frames[i], W, H, shot.name);
        if (shot.name.rfind("lock_", 0) == 0) {
            locks.push_back(std::move(tile));
        } else if (shot.name.rfind("clear_", 0) == 0) {
            clears.push_back(std::move(tile));
        } else {
            fx.push_back(std::move(tile));
        }
    }
    EXPECT_TRUE(writeContactSheet(testFramePath("effects/sheet_lock_effects"), locks, 6));

    // ROW WAVE 0.3 s after the lock: the wave has run three columns out from
    // the piece's centre (column 4) and lifts and lights the cells beside it
    // in the piece's row, the nearest and the outer ones too.
    for (int c : BESIDE_COLUMNS) {
        EXPECT_GE(cellPixelsApart(r, frameOf("lock_25_ROW_WAVE_beside"), frameOf("lock_none_beside"), c, BESIDE_ROW),
                  APART_PIXELS)
            << "the wave leaves column " << c << " alone";
    }
    EXPECT_TRUE(writeContactSheet(testFramePath("effects/sheet_clear_styles"), clears, 6));
    EXPECT_TRUE(writeContactSheet(testFramePath("effects/sheet_animations"), fx, 6));

    // A second run gives the same pixels, whatever ran in between.
    for (size_t i = list.size(); i-- > 0;) {
        EXPECT_EQ(render(r, scene, list[i]), frames[i]) << list[i].name << " changed in a second run";
    }
}
