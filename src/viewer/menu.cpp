// The scene operations of the option menu and the menu's overlay texts.
#include <algorithm>
#include <cstdio>

#include "game/scene_generator.h"
#include "game/scene_levels.h"
#include "music/sections.h"
#include "viewer/viewer.h"

namespace {

const char* levelName(int level) {
    static const char* const NAMES[] = {"CALM", "MID", "PEAK"};
    return NAMES[std::clamp(level, 0, 2)];
}

// How far the PEAK, MID and CALM variants go.
float levelAmount(int level) {
    return level >= 2 ? 0.9f : level == 1 ? 0.55f : 0.25f;
}

// Sets one reused text of the list.
void setText(HudText& t, const std::string& text, float x, float y, float size, float alpha, bool accent) {
    t.text.assign(text);
    t.x = x;
    t.y = y;
    t.size = size;
    t.alpha = alpha;
    t.accent = accent;
    t.centered = false;
}

} // namespace

void ViewerState::newScene() {
    SceneCode drawn = drawSceneCode(SongTraits{}, rng());
    for (int field = 0; field < SCENE_FIELD_COUNT; ++field)
        if (pins[field]) drawn[field] = code[field];
    if (drawn[FIELD_PARTICLES] == 0) drawn[FIELD_PARTICLES_2] = 0;
    code = drawn;
    applyScene(1.2f);
}

void ViewerState::applyScene(float fadeSeconds) {
    scene = expandScene(code);
    renderer.setScene(sceneForLevel(scene, level, levelAmount(level)), fadeSeconds > 0.1f, 0, fadeSeconds, 0.0f);
    std::printf("[orvaview] %s  |  %s  |  lock %s  |  %s %s\n  orvalis --scene %s\n", scene.code.c_str(),
                scene.description.c_str(), lockEffectName(scene.lockEffect),
                sectionTypeName(static_cast<unsigned>(section)), levelName(level), scene.code.c_str());
    std::fflush(stdout);
}

const std::vector<HudText>& ViewerState::buildMenu() {
    uiScale = std::max(static_cast<float>(framebufferHeight) / 900.0f, 1.0f);
    const float s = uiScale;
    const float h = static_cast<float>(framebufferHeight);
    // The scene's description and code at the bottom left.
    menuTexts.resize(2);
    setText(menuTexts[0], scene.description, 28 * s, h - 60 * s, 1.3f * s, 0.45f, false);
    setText(menuTexts[1], "#", 28 * s, h - 40 * s, 1.5f * s, 0.85f, true);
    menuTexts[1].text.append(scene.code);
    return menuTexts;
}
