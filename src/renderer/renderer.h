// The renderer: the one record per program that owns every OpenGL object (shader
// programs, buffers, block meshes, the multisampled HDR target with its resolve
// texture and bloom chain) and all drawing state that lives from frame to frame.
// Everything runs on the main thread with the program's GL 3.3 core context current.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/scene.h"
#include "game/vec3.h"
#include "renderer/block_mesh.h"
#include "renderer/board_instances.h"
#include "renderer/effects.h"
#include "renderer/fx_animations.h"
#include "renderer/hud_font.h"
#include "renderer/hud_text.h"
#include "renderer/lock_effects.h"
#include "renderer/overlay.h"
#include "renderer/music_levels.h"
#include "renderer/vec2.h"

struct Game;
struct GameEvent;

constexpr int BLOOM_LEVELS = 6;
constexpr int PARTICLE_SEED_COUNT = 26000;      // instances, 4 floats each
constexpr uint64_t PARTICLE_SEED_START = 0x79d720b462a1724eull;
constexpr uint64_t RENDERER_RNG_START = 0x22118258a9d111a0ull;
// The widest and tallest window either program opens: beyond it the window
// system or the GL targets refuse it, often only after a long wait.
constexpr int MAX_WINDOW_SIDE = 16384;

// Both sides from 1 to MAX_WINDOW_SIDE pixels.
inline bool windowSizeAllowed(int width, int height) {
    return width >= 1 && height >= 1 && width <= MAX_WINDOW_SIDE && height <= MAX_WINDOW_SIDE;
}

// Returns the source text of a named GLSL constant, or nullptr when there is none.
using ShaderLookup = const char* (*)(const char* name);

struct Renderer {
    Renderer() = default;
    // It holds raw GL names: a copy would share them.
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // One-time GL set-up; false when a program failed to compile or link or a
    // GL error is pending at the end. The sources come from lookup (the
    // embedded shaders by default); a program whose sources are missing is
    // not built.
    bool init(int width, int height, ShaderLookup lookup = nullptr);
    // Stores the size (each side at least 1) and rebuilds the offscreen targets.
    void resize(int width, int height);
    // (Re)creates the MSAA target, the resolve target and the bloom chain.
    void createFramebuffers();

    // Shows scene: at once on the first call, else through a transition of
    // seconds (a scene handed in while one runs waits in a single slot).
    void setScene(const Scene& scene, bool wipe, int wipeShape, float seconds, float strength);
    // Share of the new scene at a world point: the wipe mix, or mix when no wipe runs.
    float wipeMask(const Vec3& world) const;
    // Draws one frame into the default framebuffer's back buffer.
    void renderFrame(const Game& game, const MusicLevels& levels, bool frozen,
                     const std::vector<HudText>& texts, double time, float dt, float fade);

    // Fills the frame's block lists from the game: solid (board cells, falling
    // piece, previews), ghost, and plate (the backplate first). Only appends.
    void buildBoardInstances(const Game& game, const MusicLevels& levels,
                             std::vector<BlockInstance>& solid, std::vector<BlockInstance>& ghost,
                             std::vector<BlockInstance>& plate, double time);
    // Piece colour at a world point: the new scene's once the wipe front has passed it.
    Vec3 pieceColor(int type, const Vec3& world) const;
    // Framebuffer pixel (y from the top) of a world point through the last
    // frame's camera; (-1000, -1000) behind the camera or before the first frame.
    Vec2 projectToScreen(const Vec3& world) const;

    // Game-event effects: each event of a frame in list order, before the
    // frame is drawn; the burst when the level rises; the slow-motion switch.
    void onGameEvent(const GameEvent& event);
    void levelUpBurst();
    void setSlowMotion(bool on);

    // Burst particles: a flattened ring in the board plane (stops at 9000
    // particles) and a sphere around a point (stops at 8000); an effect sprite
    // (refused when 400 are alive).
    void ringBurst(int count, Vec3 centre, float radius, Vec3 color, float speed, float life,
                   float size);
    void sphereBurst(int count, Vec3 centre, Vec3 color, float speed, float life, float size);
    void spawnEffectSprite(int kind, Vec3 pos, Vec3 vel, Vec3 color, float life, float size,
                           float gravity, float drag);

    // Slow-motion overlay, four-row-clear animations and the meter ring: a
    // glow dot of the overlay at its level; a spark (none at 9000 particles);
    // the starts; the per-frame update (frames that are not frozen) with the
    // overlay figure and the animations it draws; the meter ring.
    void pushGlowDot(float level, Vec3 pos, Vec3 color, float size, float alpha);
    void pushSpark(Vec3 pos, Vec3 vel, Vec3 color, float life, float size);
    void startSlowMotionFx();
    void spawnQuadClearAnimation(bool backToBack, float centreY);
    void updateFx(const Game& game, float dt);
    void drawSlowMotionOverlay(const Game& game, float time, float level);
    void drawQuadClearAnimation(QuadClearAnimation& animation, float dt);
    void drawSlowMotionMeter(const Game& game, double time);

    // The back buffer as RGB bytes, bottom row first; rgb keeps its storage.
    void grabFrame(std::vector<uint8_t>& rgb, int& width, int& height);
    // The back buffer as an RGB PNG, top row first; false (errno telling why)
    // when it cannot be written.
    bool saveScreenshot(const std::string& path);

    // Slow-motion overlay, four-row clears and the meter ring.
    std::vector<GlowDot> fxGlow = reservedList<GlowDot>(2048);  // this frame's dots
    std::vector<QuadClearAnimation> quadClears = reservedList<QuadClearAnimation>(16);
    int slowMotionFx = 0;
    int lastSlowMotionFx = -1;
    int lastClearFx = -1;
    int forcedSlowMotionFx = -1;
    int forcedClearFx = -1;
    bool slowMotionFxOn = false;
    float slowMotionFxTime = 0.0f;
    float slowMotionLevel = 0.0f;
    float meterLevel = 0.0f;
    float meterPulse = 0.0f;
    uint64_t slowMotionFxSeed = 1;

    bool slowMotionLook = false;
    float slowMotionLookTime = 10.0f;

    int width = 1;
    int height = 1;

    uint32_t bgProgram = 0;
    uint32_t particleProgram = 0;
    uint32_t burstProgram = 0;
    uint32_t blockProgram = 0;
    uint32_t downProgram = 0;
    uint32_t upProgram = 0;
    uint32_t compositeProgram = 0;
    uint32_t textProgram = 0;

    uint32_t emptyVao = 0;  // no attributes: full-screen triangles
    uint32_t quadVbo = 0;   // unit quad corners, a triangle strip
    uint32_t seedVbo = 0;   // particle seeds
    uint32_t particleVao = 0;
    uint32_t burstVao = 0;
    uint32_t burstVbo = 0;
    uint32_t instanceVbo = 0;  // block instances of every block draw
    uint32_t textVao = 0;
    uint32_t textVbo = 0;

    BlockMesh cubeMesh;
    BlockMesh shapeMesh;
    float builtExponent = -1.0f;
    int builtShape = 0;

    uint32_t msaaFbo = 0;
    uint32_t msaaColor = 0;
    uint32_t msaaDepth = 0;
    uint32_t resolveFbo = 0;
    uint32_t resolveTex = 0;
    std::array<uint32_t, BLOOM_LEVELS> bloomFbo{};
    std::array<uint32_t, BLOOM_LEVELS> bloomTex{};
    std::array<int, BLOOM_LEVELS> bloomWidth{};
    std::array<int, BLOOM_LEVELS> bloomHeight{};
    int samples = 4;

    Scene previous;
    Scene current;
    Scene blended;
    Scene pending;

    // Scene transition.
    float progress = 1.0f;
    float duration = 1.0f;
    float pendingDuration = 1.0f;
    float mix = 1.0f;
    bool hasScene = false;
    bool hasPending = false;
    bool wipe = false;
    bool pendingWipe = false;
    float wipeFront = 0.0f;
    float strength = 0.0f;
    float pendingStrength = 0.0f;
    float flash = 0.0f;
    float wipeSeed = 0.0f;
    int wipeShape = 0;
    int pendingWipeShape = 0;

    float dim = 0.0f;

    float boardGlow = 0.0f;
    float lockAge = 99.0f;
    std::array<float, 2> lockCenter{};
    std::vector<EffectSprite> sprites = reservedList<EffectSprite>(SPRITE_CAP);
    std::vector<GlowDot> effectGlow = reservedList<GlowDot>(1024);  // rebuilt every frame

    bool gameOverDim = false;
    std::vector<HudPanel> panels;  // the viewer's menu rectangles, replaced every frame

    float autoExposure = 1.0f;
    float sideLuma = 0.0f;
    float legibility = 0.0f;
    int mipLevels = 1;

    std::array<float, 16> view{};
    std::array<float, 16> proj{};
    std::array<float, 16> viewProj{};
    Vec3 camPos;

    float particleClock = 0.0f;
    float clearFlash = 0.0f;
    std::vector<BurstParticle> bursts = reservedList<BurstParticle>(BURST_CAP);
    std::vector<ClearingCell> clearingCells = reservedList<ClearingCell>(512);  // a top-out and clears
    float rayClock = 0.0f;
    float surfClock = 0.0f;

    uint64_t rng = RENDERER_RNG_START;

    // The overlay's font, and its laid-out vertices and draws, reused every frame.
    HudFont hudFont;
    std::vector<float> overlayVertices;
    std::vector<float> overlayFill;
    std::vector<OverlayDraw> overlayDraws;

    // The frame's block lists, emptied at the start of every frame; kept here
    // so that frames reuse their storage.
    std::vector<BlockInstance> frameSolid;
    std::vector<BlockInstance> frameGhost;
    std::vector<BlockInstance> framePlate;

    // The frame's lock groups and locked cells, and the bursts pass's two
    // instance lists, likewise reused.
    std::vector<LockedCell> lockedCells = reservedList<LockedCell>(BOARD_COLUMNS * BOARD_ROWS);
    std::vector<LockGroup> lockGroups = reservedList<LockGroup>(BOARD_COLUMNS * BOARD_ROWS);
    std::vector<BurstInstance> burstInstances = reservedList<BurstInstance>(BURST_CAP);
    std::vector<BurstInstance> glowInstances = reservedList<BurstInstance>(4096);
};

// Compiles and links one program, printing compile and link failures on
// standard error; returns the program even then. ok (when given) tells
// whether both shaders compiled and the program linked.
uint32_t compileProgram(const char* vertexSource, const char* fragmentSource, const char* name,
                        bool* ok = nullptr);

// The 26,000 x 4 particle seeds, uniform floats in [0, 1), the same in every run.
std::vector<float> makeParticleSeeds();

// floor(log2(max(width, height))) + 1 for sides of at least 1.
int mipLevelCount(int width, int height);
