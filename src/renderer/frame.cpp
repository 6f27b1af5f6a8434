// Renderer::renderFrame: one complete frame, from the transition and clocks
// through the scene passes into the HDR target to the finished image.
#include "renderer/frame.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

#include "renderer/background.h"
#include "renderer/effects.h"
#include "renderer/gl_uniforms.h"
#include "renderer/overlay.h"
#include "renderer/particles.h"
#include "renderer/post.h"
#include "renderer/render_math.h"
#include "renderer/renderer.h"
#include "renderer/transitions.h"

namespace {

constexpr int FIRST_PROFILE_SHAPE = 4;  // SHAPE values below are superellipsoids
constexpr float EXPONENT_DRIFT = 0.002f;

// Keeps the shape mesh in step with the blended scene's shape.
void keepShapeMesh(Renderer& r) {
    const float exponent = r.blended.shapeExponent;
    const MeshUpkeep upkeep = meshUpkeep(r.builtShape, r.builtExponent, r.blended.shape, exponent);
    if (!upkeep.rebuild) return;
    buildBlockMesh(r, r.shapeMesh, false, upkeep.shape, exponent);
    r.builtExponent = exponent;
    r.builtShape = upkeep.shape;
}

// Uploads count instances (replacing the buffer's contents) and draws the mesh
// once per instance; nothing for an empty list.
void drawInstances(const Renderer& r, const BlockMesh& mesh, const BlockInstance* instances,
                   size_t count) {
    if (count == 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, r.instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(BlockInstance)),
                 instances, GL_STREAM_DRAW);
    glBindVertexArray(mesh.vao);
    glDrawElementsInstanced(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(count));
}

void setBlockUniforms(GLuint p, const BlockUniforms& u) {
    setUniform(p, "uVP", u.viewProj);
    setUniform(p, "uDepth", u.depth);
    setUniform(p, "uStyleA", u.styleA);
    setUniform(p, "uStyleB", u.styleB);
    setUniform(p, "uStyleMix", u.styleMix);
    setUniform(p, "uEdgeW", u.edgeWidth);
    setUniform(p, "uEmissive", u.emissive);
    setUniform(p, "uFill", u.fill);
    setUniform(p, "uGhost", u.ghost);
    setUniform(p, "uPale", u.pale);
    setUniform(p, "uLegible", u.legible);
    setUniform(p, "uBeat", u.beat);
    setUniform(p, "uTime", u.time);
    setUniform(p, "uCamPos", u.camPos);
    setUniform(p, "uAccent", u.accent);
    setUniform(p, "uHighlight", u.highlight);
    setUniform(p, "uPiece", u.pieces);
    setUniform(p, "uLightDir", u.lightDir);
}

// The four block draws of blockDraws, each with its own blending, depth
// writes and culling.
void drawBlocks(Renderer& r, const MusicLevels& levels, double time) {
    glUseProgram(r.blockProgram);
    setBlockUniforms(r.blockProgram, makeBlockUniforms(r, levels, time));

    for (const BlockDraw& d :
         blockDraws(r.framePlate.size(), r.frameSolid.size(), r.frameGhost.size())) {
        const std::vector<BlockInstance>& list = d.list == BlockDraw::List::Plate   ? r.framePlate
                                                 : d.list == BlockDraw::List::Solid ? r.frameSolid
                                                                                    : r.frameGhost;
        if (d.blend == BlockDraw::Blend::Premultiplied) {
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        glDepthMask(d.depthWrite ? GL_TRUE : GL_FALSE);
        if (d.cullBack) {
            glEnable(GL_CULL_FACE);
        } else {
            glDisable(GL_CULL_FACE);
        }
        const BlockMesh& mesh = d.mesh == BlockDraw::Mesh::Cube ? r.cubeMesh : r.shapeMesh;
        drawInstances(r, mesh, d.count > 0 ? list.data() + d.first : nullptr, d.count);
    }
    glBindVertexArray(0);
}

} // namespace

std::array<BlockDraw, 4> blockDraws(size_t plateCount, size_t solidCount, size_t ghostCount) {
    using D = BlockDraw;
    const size_t backplate = std::min<size_t>(plateCount, 1);
    return {{
        {D::List::Plate, 0, backplate, D::Mesh::Cube, D::Blend::Premultiplied, false, false},
        {D::List::Solid, 0, solidCount, D::Mesh::Shape, D::Blend::Alpha, true, true},
        {D::List::Ghost, 0, ghostCount, D::Mesh::Shape, D::Blend::Alpha, false, false},
        {D::List::Plate, backplate, plateCount - backplate, D::Mesh::Cube, D::Blend::Premultiplied,
         false, false},
    }};
}

MeshUpkeep meshUpkeep(int builtShape, float builtExponent, int shape, float exponent) {
    if (shape >= FIRST_PROFILE_SHAPE) return {shape != builtShape, shape};
    if (builtShape != 0) return {true, 0};
    return {std::fabs(builtExponent - exponent) > EXPONENT_DRIFT * exponent, 0};
}

float stepDim(float dim, bool frozen, bool gameOverDim, float dt) {
    if (frozen) return approach(dim, 1.0f, 4.0f, dt);
    return approach(dim, gameOverDim ? 0.6f : 0.0f, 1.5f, dt);
}

void advanceFrame(Renderer& r, const Game& game, const MusicLevels& levels, bool frozen,
                  double time, float dt) {
    // Effect clocks (the first step of the effect advance).
    r.lockAge += dt;
    r.slowMotionLookTime += dt;

    advanceTransition(r, dt);
    r.dim = stepDim(r.dim, frozen, r.gameOverDim, dt);

    if (!frozen) {
        // The overlay, the meter and the four-row-clear animations; they also set
        // the slow-motion level that slows the effect clocks below.
        r.fxGlow.clear();
        r.updateFx(game, dt);

        const float effectDt = dt * (1.0f - 0.7f * r.slowMotionLevel);
        const float energy = levels[music_slot::ENERGY];
        const float intensity = levels[music_slot::INTENSITY];
        r.particleClock += effectDt * (0.5f + 0.9f * energy) * levels[music_slot::MOOD_MOTION] *
                           (0.75f + 0.7f * intensity);
        r.rayClock += effectDt * (0.1f + 0.5f * intensity);
        r.surfClock += effectDt * (0.4f + 0.8f * intensity) * (0.6f + 0.6f * energy);

        advanceEffectLists(r, dt, effectDt);
    }

    r.clearFlash *= std::exp(-0.5f * dt);
    r.boardGlow *= std::exp(-1.2f * dt);
    r.flash *= std::exp(-0.9f * dt);

    const Camera cam =
        placeCamera(r.blended, static_cast<float>(r.width) / static_cast<float>(r.height), time);
    r.view = cam.view;
    r.proj = cam.proj;
    r.viewProj = cam.viewProj;
    r.camPos = cam.eye;
}

BlockUniforms makeBlockUniforms(const Renderer& r, const MusicLevels& levels, double time) {
    const Scene& b = r.blended;
    BlockUniforms u;
    u.viewProj = r.viewProj;
    u.depth = b.blockDepth;
    u.styleA = r.previous.blocks;
    u.styleB = r.current.blocks;
    u.styleMix = u.styleA == u.styleB ? 1.0f : r.mix;
    u.edgeWidth = b.edgeWidth;
    u.emissive = b.emissive * (1.0f + 0.25f * levels[music_slot::ENERGY]);
    u.fill = b.fill;
    u.ghost = b.ghostAlpha;
    u.pale = paleFactor(b.pale);
    u.legible = r.legibility;
    u.beat = levels[music_slot::ACCENT] * b.beatReact;
    u.time = static_cast<float>(time);
    u.camPos = r.camPos;
    u.accent = b.accent;
    u.highlight = b.highlight;
    u.pieces = b.pieces;
    // The light swings left or right with the scene.
    const Vec3 light{b.backgroundParams[3] - 0.5f, 0.9f, 0.7f};
    const float len = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
    u.lightDir = len > 1e-8f ? light * (1.0f / len) : Vec3{0.0f, 0.0f, 1.0f};
    return u;
}

void Renderer::renderFrame(const Game& game, const MusicLevels& levels, bool frozen,
                           const std::vector<HudText>& texts, double time,
                           float dt, float fade) {
    advanceFrame(*this, game, levels, frozen, time, dt);
    keepShapeMesh(*this);

    // The scene target.
    glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);

    // The background: both sides' styles and surfaces, the glow, the front band and the rays.
    drawBackground(*this, levels, time);

    // Every later pass writes premultiplied colour.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    // The old scene's particle layers while a transition runs (weight 1 - mix),
    // then the new scene's (weight mix).
    drawParticleLayers(*this, levels);

    frameSolid.clear();
    frameGhost.clear();
    framePlate.clear();
    buildBoardInstances(game, levels, frameSolid, frameGhost, framePlate, time);

    // The meter ring (not while frozen: the last frame's dots stay).
    if (!frozen) drawSlowMotionMeter(game, time);

    drawBlocks(*this, levels, time);

    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    drawBursts(*this);

    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);

    finishFrame(*this, levels, time, dt, fade);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawHud(*this, texts);
    glDisable(GL_BLEND);
}
