/*
 * Builds the overlay pass in two stages. layoutOverlay turns the renderer's panels and the given
 * texts into one flat list of pixel-space triangle vertices, plus a list of draws that each cover
 * a run of that list in one colour and alpha. drawHud then uploads the list once and issues the
 * draws in order. Panels are laid out first, so texts are drawn over them, and each text's outline
 * run comes before its fill run, so the fill covers the outline's centre.
 */
#include "renderer/overlay.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

#include "renderer/board_instances.h"
#include "renderer/gl_uniforms.h"
#include "renderer/renderer.h"

namespace {

constexpr float DISPLAY_GAMMA = 0.45454544f;  // 1 / 2.2: the overlay is drawn in display values
constexpr float OUTLINE_ALPHA = 0.22f;
constexpr float INVERT_AFTER = 0.35f;  // seconds: half way through the look's front

// Clamps each channel to 0..1 before the power, so no channel is raised from a negative base or
// ends above 1; for example 0.5 encodes to about 0.73.
Vec3 encode(Vec3 c) {
    const auto channel = [](float v) { return std::pow(std::clamp(v, 0.0f, 1.0f), DISPLAY_GAMMA); };
    return {channel(c.x), channel(c.y), channel(c.z)};
}

// Nearest integer, halves away from zero, so that bars stay sharp.
float pixel(float v) {
    return std::round(v);
}

// The vertex count is half the float count, since every vertex is an x, y pair. A run that added
// no vertices gets no draw at all.
void addDraw(Renderer& r, int first, Vec3 c, float alpha) {
    const int count = static_cast<int>(r.overlayVertices.size() / 2) - first;
    if (count > 0) r.overlayDraws.push_back({first, count, c.x, c.y, c.z, alpha});
}

} // namespace

OverlayColors overlayColors(const Scene& scene) {
    const float k = paleFactor(scene.pale);
    // Moves a channel 20% toward white, then back toward its original value by k: with k 0 the
    // lifted value is kept, with k 1 the original. For example a 0.5 with k 0 gives 0.6.
    const auto lift = [k](float a) {
        const float lifted = a + (1.0f - a) * 0.2f;
        return lifted + (a - lifted) * k;
    };
    const Vec3 accent{lift(scene.accent.x), lift(scene.accent.y), lift(scene.accent.z)};
    return {encode(accent), encode(scene.text)};
}

Vec3 panelColor(const HudPanel& panel, const OverlayColors& colors, float pale) {
    if (panel.ownColor) return {panel.r, panel.g, panel.b};
    if (panel.accent) return colors.accent;
    const float grey = pale > 0.5f ? 0.97f : 0.02f;
    return {grey, grey, grey};
}

bool overlayInverted(bool slowMotionLook, float secondsSinceChange) {
    // True when the look is on and its front has passed, or when it is off and the front has not
    // yet passed. Turning the look off at 0.2 s therefore keeps texts inverted until 0.35 s.
    return slowMotionLook == (secondsSinceChange > INVERT_AFTER);
}

int outlineOffset(float size) {
    // Examples: size 3 gives round(1.5) = 2, size 1 gives 1, and size 0.8 rounds to 1, so an
    // outline is never 0 pixels away.
    return std::max(1, static_cast<int>(std::round(size * 0.5f)));
}

void layoutOverlay(Renderer& r, const std::vector<HudText>& texts) {
    std::vector<float>& v = r.overlayVertices;
    v.clear();
    r.overlayDraws.clear();
    const OverlayColors colors = overlayColors(r.blended);

    for (const HudPanel& p : r.panels) {
        const int first = static_cast<int>(v.size() / 2);
        const float corners[12] = {p.x, p.y, p.x + p.w, p.y, p.x + p.w, p.y + p.h,
                                   p.x, p.y, p.x + p.w, p.y + p.h, p.x, p.y + p.h};
        v.insert(v.end(), std::begin(corners), std::end(corners));
        addDraw(r, first, panelColor(p, colors, r.blended.pale), p.alpha);
    }

    const bool inverted = overlayInverted(r.slowMotionLook, r.slowMotionLookTime);
    for (const HudText& t : texts) {
        if (t.alpha <= 0.01f || t.text.empty()) continue;
        int quads = 0;
        const HudQuad* q = r.hudFont.layout(t.text, quads);
        const float w = t.size * r.hudFont.width(t.text);
        // A centred text is centred on x. A negative x counts from the right edge, so the text's
        // right end sits at width + x; for example, x = -10 ends the text 10 pixels from the
        // right.
        const float left = t.centered ? t.x - w / 2.0f
                           : t.x < 0.0f ? static_cast<float>(r.width) + t.x - w
                                        : t.x;

        // The fill's triangles, kept apart while the outline's are written first.
        std::vector<float>& fill = r.overlayFill;
        // The buffer lives on the renderer and is cleared for each text, so its storage is reused
        // across texts and frames.
        fill.clear();
        for (int i = 0; i < quads; ++i) {
            float px[4], py[4];
            for (int c = 0; c < 4; ++c) {
                // Corners are rounded to whole pixels so glyph edges land on the pixel grid.
                px[c] = pixel(left + q[i].corners[c].x * t.size);
                py[c] = pixel(t.y + q[i].corners[c].y * t.size);
            }
            // Each quad becomes two triangles, 0-1-2 and 0-2-3.
            for (int c : {0, 1, 2, 0, 2, 3}) {
                fill.push_back(px[c]);
                fill.push_back(py[c]);
            }
        }

        Vec3 c = t.accent ? colors.accent : colors.text;
        // Maps 0 to 0.96 and 1 to 0.04, which turns the colour around without reaching pure black
        // or pure white.
        if (inverted) c = {0.96f - 0.92f * c.x, 0.96f - 0.92f * c.y, 0.96f - 0.92f * c.z};

        // The outline: four shifted copies in a grey that contrasts with the text.
        const float luminance = 0.3f * c.x + 0.59f * c.y + 0.11f * c.z;
        // Uses the 0.3/0.59/0.11 luma weights: bright text gets a near-black outline and dark text
        // a near-white one.
        const float grey = luminance > 0.5f ? 0.02f : 0.98f;
        const float o = static_cast<float>(outlineOffset(t.size));
        const int outlineFirst = static_cast<int>(v.size() / 2);
        // Every offset copy repeats the whole fill, so the outline run holds four times the fill's
        // vertices.
        for (const auto& [dx, dy] : {std::pair{o, 0.0f}, {-o, 0.0f}, {0.0f, o}, {0.0f, -o}})
            for (size_t k = 0; k < fill.size(); k += 2) {
                v.push_back(fill[k] + dx);
                v.push_back(fill[k + 1] + dy);
            }
        addDraw(r, outlineFirst, {grey, grey, grey}, t.alpha * OUTLINE_ALPHA);

        const int fillFirst = static_cast<int>(v.size() / 2);
        v.insert(v.end(), fill.begin(), fill.end());
        addDraw(r, fillFirst, c, t.alpha);
    }
}

void drawHud(Renderer& r, const std::vector<HudText>& texts) {
    layoutOverlay(r, texts);
    // Returns before any GL state is touched when there is nothing to draw.
    if (r.overlayDraws.empty()) return;
    glUseProgram(r.textProgram);
    setUniform(r.textProgram, "uRes", static_cast<float>(r.width), static_cast<float>(r.height));
    glBindVertexArray(r.textVao);
    glBindBuffer(GL_ARRAY_BUFFER, r.textVbo);
    // One upload of every vertex of the pass, then a draw per panel, outline and fill.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(r.overlayVertices.size() * sizeof(float)),
                 r.overlayVertices.data(), GL_STREAM_DRAW);
    for (const OverlayDraw& d : r.overlayDraws) {
        setUniform(r.textProgram, "uColor", d.r, d.g, d.b, d.a);
        glDrawArrays(GL_TRIANGLES, d.first, d.count);
    }
    glBindVertexArray(0);
}
