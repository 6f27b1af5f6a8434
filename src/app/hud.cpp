// The game's overlay texts: the song and its tempo, the scene, the numbers
// beside the board, banners, the device notice, help, pause and game over.
// Building them also counts the banner timers down.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "app/app.h"
#include "music/ascii_title.h"
#include "music/queries.h"
#include "music/sections.h"
#include "music/tempo.h"

namespace {

// Listed top to bottom as shown: the help loop bottom-aligns the rows, so the last entry sits
// lowest, at H - 40·s, and each earlier one sits 20·s higher.
constexpr const char* KEYBOARD_HELP[] = {
    "MOVE  ARROWS",     "ROTATE  UP / Z", "HARD DROP  SPACE", "HOLD  C",
    "SLOW MOTION  V",   "NEW SCENE  T",   "NEXT SONG  N",     "SEEK  CTRL+SHIFT+ARROWS",
    "FULLSCREEN  F",    "PAUSE  ESC",
};
constexpr const char* GAMEPAD_HELP[] = {
    "MOVE  DPAD / STICK", "ROTATE  A / B",   "HARD DROP  UP",    "HOLD  LB / RB",
    "SLOW MOTION  ZL / ZR", "NEW SCENE  Y", "NEXT SONG  BACK", "PAUSE  START",
};

// Smoothstep: clamps x to 0..1 and gives 3c² − 2c³, flat at both ends; for example ss(0.25) =
// 0.0625 × 2.5 ≈ 0.156 and ss(0.5) = 0.5.
float ss(float x) {
    const float c = std::clamp(x, 0.0f, 1.0f);
    return c * c * (3.0f - 2.0f * c);
}

// Counts a timer down by dt, never below 0, and gives its new value.
float countDown(float& timer, float dt) {
    // Writes through the reference, so every call on a member timer advances that banner for good.
    timer = std::max(timer - dt, 0.0f);
    return timer;
}

// Plain decimal with no grouping, so a negative value keeps its minus sign.
std::string number(long long value) {
    return std::to_string(value);
}

// The cast to unsigned char keeps bytes above 127 out of std::toupper, which is undefined for
// negative values other than EOF.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The list being built: each add appends one text.
struct HudList {
    // Refers to the caller's vector, so a HudList must not outlive it; buildHud's HudList refers
    // to its local vector, which it returns at the end.
    std::vector<HudText>& texts;

    void add(std::string text, float x, float y, float size, float alpha, bool accent = false,
             bool centered = false) {
        // Brace-initialised in order, so the parameter order here has to match the order of
        // HudText's fields.
        texts.push_back({std::move(text), x, y, size, alpha, accent, centered});
    }
};

} // namespace

std::vector<HudText> App::buildHud(float dt) {
    std::vector<HudText> texts;
    texts.reserve(48);  // every row at once, with the longer help list
    HudList hud{texts};
    const float W = static_cast<float>(renderer.width);
    const float H = static_cast<float>(renderer.height);
    // Scale for sizes and offsets, never below 1: a 900-px-high window or a smaller one uses base
    // sizes, and an 1800-px one doubles them.
    const float s = std::max(H / 900.0f, 1.0f);
    // Projects board-plane points (z = 0) to the screen, so the labels stay beside the board
    // wherever the renderer draws it.
    const auto P = [this](float x, float y) { return renderer.projectToScreen({x, y, 0.0f}); };
    const Vec2 Q = P(-8.6f, 1.5f);  // the column left of the board
    const Vec2 R = P(8.6f, -2.1f);  // right of the board, above the meter label
    // Level index 0..19, where 20 lines make a level: 45 lines give 2, shown as LEVEL 3; 400 lines
    // are capped to 19, shown as LEVEL 20.
    const int lv = std::min(game.lines / 20, 19);
    const bool pad = input.usingGamepad;
    const bool meterFull = game.slowMeter >= SLOW_METER_FULL;

    // The song.
    if (currentTrack) {
        // ss(playTime) fades the title in over the first second and holds it at 1 until 7 s; after
        // that the title drops straight to 0.35.
        const float a = playTime < 7.0f ? ss(playTime) : 0.35f;
        const SongTraits& traits = currentTrack->analysis.traits;
        hud.add(toAsciiTitle(currentTrack->title), 28 * s, 24 * s, 2.2f * s, a);
        char line[64];
        // %.0f rounds the tempo (127.6 becomes 128), and a longer line is cut to fit the 64-byte
        // buffer.
        std::snprintf(line, sizeof line, "%.0f BPM   %s", traits.bpm, keyName(traits.key, traits.minor).c_str());
        hud.add(line, 28 * s, 50 * s, 1.5f * s, 0.7f * a, true);
    } else {
        hud.add(library.entries.empty() ? "NO SONGS FOUND" : "LOADING THE FIRST SONG...", W / 2, H / 2 - 60 * s,
                3 * s, 0.8f, false, true);
    }

    // The section and the scene.
    const float n = 0.26f + 0.3f * ss(countDown(sceneNameTime, dt) * 0.5f);
    // A track can be loaded with no sections, so the section row and the section name in the seek
    // banner depend on this.
    const bool hasSections = currentTrack && !currentTrack->analysis.sections.empty();
    // Both branches return a const char*, which the seek banner's %s needs; with no sections the
    // lambda returns an empty string and never indexes sections.
    const auto sectionName = [&] {
        if (!hasSections) return "";
        const int i = sectionIndexAt(currentTrack->analysis, songClock);
        return sectionTypeName(static_cast<unsigned>(currentTrack->analysis.sections[i].type));
    };
    if (hasSections) hud.add(sectionName(), 28 * s, H - 80 * s, 1.3f * s, 0.42f, true);
    // Alpha n comes from the scene-name timer: while 2 s or more remain it is 0.56, with 1 s left
    // it is 0.26 + 0.3 × ss(0.5) = 0.41, and at 0 it rests at 0.26.
    hud.add(renderer.current.description, 28 * s, H - 60 * s, 1.3f * s, n);
    hud.add("#" + baseScene.code, 28 * s, H - 40 * s, 1.3f * s, n);

    // Beside the board.
    const Vec2 hold = P(-8.6f, 9.4f), next = P(8.6f, 9.4f);
    hud.add("HOLD", hold.x, hold.y, 1.6f * s, 0.62f, false, true);
    hud.add("NEXT", next.x, next.y, 1.6f * s, 0.62f, false, true);
    hud.add("SCORE", Q.x, Q.y - 2 * s, 1.6f * s, 0.62f, false, true);
    // Each label and value pair steps 62·s down the column under Q, with the value 20·s below its
    // label.
    hud.add(number(game.score), Q.x, Q.y + 18 * s, 2.8f * s, 0.9f, false, true);
    hud.add("LINES", Q.x, Q.y + 60 * s, 1.6f * s, 0.62f, false, true);
    hud.add(number(game.lines), Q.x, Q.y + 80 * s, 2.8f * s, 0.9f, false, true);
    hud.add("LEVEL", Q.x, Q.y + 122 * s, 1.6f * s, 0.62f, false, true);
    // lines / 20 > 18 means 380 lines or more, the point where lv reaches its cap of 19, so MAX
    // appears with LEVEL 20.
    hud.add(number(lv + 1) + (game.lines / 20 > 18 ? " MAX" : ""), Q.x, Q.y + 142 * s, 2.8f * s, 0.9f, false, true);
    // The best score follows the score on every clear: it is news only once a game has ended.
    if (gameEnded && game.best > 0) {
        hud.add("BEST", Q.x, Q.y + 184 * s, 1.6f * s, 0.5f, false, true);
        hud.add(number(game.best), Q.x, Q.y + 204 * s, 2 * s, 0.6f, false, true);
    }
    // Shown only while the combo is positive, above the slow-motion label on the right.
    if (game.combo > 0) {
        const Vec2 at = P(8.6f, -4.5f);
        hud.add("COMBO " + number(game.combo), at.x, at.y, 2 * s, 0.8f, true, true);
    }

    // Songs: the next-song hint, a requested skip, a seek, a failed load.
    if (library.entries.size() > 1)
        hud.add(pad ? "BACK  NEXT SONG" : "N  NEXT SONG", -28 * s, 24 * s, 1.4f * s, 0.3f);
    // The timer is counted down every frame, even while a skip is pending and the NOW line is not
    // shown.
    const float skip = countDown(skipBannerTime, dt);
    // A pending skip takes the slot. Once the new track is current, NOW shows it with alpha
    // min(skip, 0.8), fading over the banner's last 0.8 s.
    if (skipRequested) {
        hud.add("NEXT SONG LOADING: " + toAsciiTitle(library.nextTitle), -28 * s, 44 * s, 1.4f * s, 0.8f, true);
    } else if (skip > 0.0f && currentTrack) {
        // The new song's title, while the banner of the skip that brought it lasts.
        hud.add("NOW: " + toAsciiTitle(currentTrack->title), -28 * s, 44 * s, 1.4f * s, std::min(skip, 0.8f), true);
    }
    const float seek = countDown(seekBannerTime, dt);
    if (seek > 0.0f && currentTrack) {
        // Truncated to whole seconds: 125.7 s shows as 2:05.
        const int seconds = static_cast<int>(songClock);
        char line[64];
        std::snprintf(line, sizeof line, "%d:%02d  %s", seconds / 60, seconds % 60, sectionName());
        // An alpha of 2·seek keeps the banner fully visible until its last half second.
        hud.add(line, W / 2, 24 * s, 2 * s, std::min(2 * seek, 1.0f), true, true);
    }
    const float couldNot = countDown(couldNotLoadTime, dt);
    if (couldNot > 0.0f)
        hud.add("COULD NOT LOAD " + toAsciiTitle(couldNotLoadTitle) + ", TRYING ANOTHER SONG", -28 * s, 64 * s,
                1.3f * s, std::min(couldNot, 1.0f), true);

    // Slow motion: the key that starts it, the meter label and the banner.
    if (meterFull && !game.slowMotion && !game.gameOver) {
        // Oscillates between 0.55 and 0.85 at 0.4 Hz, one cycle every 2.5 s of totalTime.
        const float pulse = 0.55f + 0.3f * (0.5f + 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 0.4f * totalTime));
        hud.add(pad ? "ZL ZR" : "V", R.x, R.y - 7 * s, (pad ? 1.3f : 1.8f) * s, pulse, true, true);
    }
    {
        const Vec2 at = P(8.6f, -3.65f);
        // Reads SLOW during slow motion, or when the meter is full and the game is still on;
        // otherwise BONUS. The accent applies only during slow motion.
        const bool slow = game.slowMotion || (meterFull && !game.gameOver);
        const float alpha = game.slowMotion ? 0.7f : meterFull ? 0.62f : 0.5f;
        hud.add(slow ? "SLOW" : "BONUS", at.x, at.y, 1.4f * s, alpha, game.slowMotion, true);
    }
    const float slowBanner = countDown(slowMotionBannerTime, dt);
    if (slowBanner > 0.0f) {
        const Vec2 at = P(0.0f, 8.5f);
        // With t = slowBanner, the second factor is 0 at t = 2 and reaches 1 by t = 1.75, while
        // the first fades out over the last second; at t = 1.9 the alpha is 1 × 0.4 × 0.75 = 0.3.
        hud.add("SLOW MOTION", at.x, at.y, 3 * s,
                std::min(slowBanner, 1.0f) * std::min((2.0f - slowBanner) * 4.0f, 1.0f) * 0.75f, true, true);
    }

    // Four-row clears and level-ups.
    const float quad = countDown(fourRowBannerTime, dt);
    if (quad > 0.0f) {
        const Vec2 at = P(0.0f, 6.5f);
        // With q counting down, the fade-in runs from q = 2.4 to 2.2 and the fade-out covers the
        // last 2/3 s; at q = 0.5, h = 0.75.
        const float h = std::min(1.5f * quad, 1.0f) * std::min((2.4f - quad) * 5.0f, 1.0f);
        // The size swells by up to 8 %, easing over the 0.8 s after q = 2.4.
        const float size = s * (1.0f + 0.08f * ss((2.4f - quad) / 0.8f)) * (fourRowBackToBack ? 3.4f : 4.2f);
        hud.add(fourRowBackToBack ? "BACK TO BACK QUAD" : "QUAD", at.x, at.y, size, 0.9f * h, true, true);
        char points[16];
        // "+%d" needs at most 12 bytes for any 32-bit int, which fits the 16-byte buffer.
        std::snprintf(points, sizeof points, "+%d", fourRowBannerScore);
        hud.add(points, at.x, at.y + 44 * s, 2.2f * s, 0.75f * h, false, true);
    }
    const float levelUp = countDown(levelBannerTime, dt);
    if (levelUp > 0.0f) {
        const Vec2 at = P(0.0f, 2.0f);
        // Same envelope shape as the slow-motion banner, but the fade-in ends at 2.25.
        hud.add("LEVEL " + number(lv + 1), at.x, at.y, 3.2f * s,
                std::min(levelUp, 1.0f) * std::min((2.5f - levelUp) * 4.0f, 1.0f) * 0.8f, true, true);
    }

    // The device in use.
    if (input.noticeTime > 0.0f && options.interactive()) {
        // noticeTime is not counted down here; InputState::step lowers it.
        hud.add(input.usingGamepad ? "GAMEPAD  " + upper(toAsciiTitle(input.gamepadName)) : std::string("KEYBOARD"),
                -28 * s, 70 * s, 1.5f * s, std::min(input.noticeTime, 1.0f), true);
    }

    // Help: always while paused, else while switched on and not faded out.
    const float help = countDown(helpTime, dt);
    float helpAlpha = 0.0f;
    if (paused) helpAlpha = 0.9f;
    else if (helpVisible) helpAlpha = std::min(0.3f * help, 0.6f);
    if (helpAlpha > 0.01f) {
        // The generic lambda takes each help table by reference to its array type, so std::size
        // gives its row count.
        const auto show = [&](const auto& lines) {
            const int k = static_cast<int>(std::size(lines));
            for (int i = 0; i < k; ++i)
                hud.add(lines[i], -28 * s, H - 40 * s - static_cast<float>(k - 1 - i) * 20 * s, 1.3f * s, helpAlpha);
        };
        if (pad) show(GAMEPAD_HELP);
        else show(KEYBOARD_HELP);
    }

    // Game over and pause.
    const float g = gameOverTime;
    if (game.gameOver && g > 1.0f) {
        // The game-over texts wait 1 s after the game ends, then fade in over 1.2 s; the replay
        // prompt follows after 2.5 s and fades in over 0.8 s.
        const float e = std::min((g - 1.0f) / 1.2f, 1.0f);
        hud.add("GAME OVER", W / 2, H / 2 - 70 * s, 5 * s, 0.95f * e, true, true);
        hud.add("SCORE  " + number(game.score), W / 2, H / 2, 2 * s, 0.85f * e, false, true);
        hud.add("BEST  " + number(game.best), W / 2, H / 2 + 30 * s, 1.6f * s, 0.6f * e, false, true);
        if (g > 2.5f)
            hud.add(pad ? "PRESS A BUTTON TO PLAY AGAIN" : "PRESS A KEY TO PLAY AGAIN", W / 2, H / 2 + 70 * s, 1.8f * s,
                    std::min((g - 2.5f) / 0.8f, 1.0f) * 0.75f, false, true);
    }
    if (paused) {
        hud.add("PAUSED", W / 2, H / 2 - 40 * s, 5 * s, 0.95f, true, true);
        hud.add(pad ? "START TO RESUME" : "ESC TO RESUME    Q TO QUIT", W / 2, H / 2 + 20 * s, 1.8f * s, 0.7f, false,
                true);
    }
    return texts;
}
