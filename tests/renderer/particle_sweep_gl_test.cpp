// Every particle style and sprite mask drawn: each style shows, differs from
// every other, follows the music and the particle clock, and lights its share
// of a 480 x 270 frame at full density on a dark and a pale scene; the masks
// differ pairwise; contact sheets of all of them for a reviewer. Heavy: each
// test sweeps every style or mask once.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "contact_sheet.h"
#include "game/scene_code.h"
#include "gl_harness.h"
#include "particle_render.h"
#include "renderer/particles.h"
#include "test_frames.h"

namespace {

using Frame = std::vector<uint8_t>;

constexpr int STYLES = PARTICLE_STYLE_COUNT;
constexpr float CLOCK = 1.0f;
// The response sweeps draw sparser layers than the contact sheets: cheaper, as telling.
constexpr float SWEEP_DENSITY = 0.3f;
// The larger sheets, on which every layer at full density must light a share of the frame.
constexpr int SHEET_W = 480;
constexpr int SHEET_H = 270;
constexpr double LIT_FLOOR = 0.003;

// Styles that may follow only the spectrum, standing still on the clock.
bool mayStandStill(int kind) { return kind == particle_kind::SKYLINE || kind == particle_kind::WALL; }

// Everything the styles read from the music, full, and the rest at rest: no
// kick, beat or loudness.
MusicLevels loudMusic() {
    MusicLevels m;
    for (int band = 0; band < music_slot::SPECTRUM_BANDS; ++band) {
        m[music_slot::SPECTRUM + band] = 0.95f - 0.03f * static_cast<float>(band);
    }
    m[music_slot::BASS] = 1.0f;
    m[music_slot::MID] = 1.0f;
    m[music_slot::HIGH] = 1.0f;
    m[music_slot::ENERGY] = 1.0f;
    m[music_slot::LOUD] = 0.0f;
    m[music_slot::ACCENT] = 0.0f;
    m[music_slot::KICK] = 0.0f;
    return m;
}

MusicLevels silentMusic() {
    MusicLevels m;
    m[music_slot::ENERGY] = 0.0f;
    return m;
}

// A moderate moment: what the contact sheets show.
MusicLevels typicalMusic() {
    MusicLevels m;
    for (int band = 0; band < music_slot::SPECTRUM_BANDS; ++band) {
        m[music_slot::SPECTRUM + band] = 0.7f - 0.03f * static_cast<float>(band);
    }
    m[music_slot::BASS] = 0.5f;
    m[music_slot::MID] = 0.4f;
    m[music_slot::HIGH] = 0.3f;
    m[music_slot::LOUD] = 0.5f;
    return m;
}

std::string styleLabel(int kind) { return std::to_string(kind) + " " + particleStyleName(kind); }

void writeSheet(const std::string& name, const std::vector<Frame>& frames,
                std::string (*label)(int), int columns, int width = PARTICLE_FRAME_W,
                int height = PARTICLE_FRAME_H) {
    std::vector<ContactTile> tiles;
    for (size_t i = 0; i < frames.size(); ++i) {
        tiles.push_back(tileFromBottomUp(frames[i], width, height, label(static_cast<int>(i))));
    }
    EXPECT_TRUE(writeContactSheet(testFramePath(name), tiles, columns));
}

struct FramePair {
    double share;
    size_t a, b;
};

// The `count` pairs of frames that differ least, closest first.
std::vector<FramePair> closestPairs(const std::vector<Frame>& frames, size_t count) {
    std::vector<FramePair> pairs;
    for (size_t a = 0; a < frames.size(); ++a) {
        for (size_t b = a + 1; b < frames.size(); ++b) pairs.push_back({changedShare(frames[a], frames[b]), a, b});
    }
    count = std::min(count, pairs.size());
    std::partial_sort(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(count), pairs.end(),
                      [](const FramePair& x, const FramePair& y) { return x.share < y.share; });
    pairs.resize(count);
    return pairs;
}

// Every style at density 1 with the sprite a scene usually gives it, in
// 480 x 270 frames: the contact sheet, each style's lit share (pixels changed
// against the empty frame) and the closest pairs printed, and the floor held.
void sweepFullDensity(Renderer& r, bool pale) {
    const char* palette = pale ? "pale" : "dark";
    showScene(r, particleTestScene(pale), SHEET_W, SHEET_H);
    const MusicLevels music = typicalMusic();
    const Frame empty = renderNoLayer(r, music);
    std::vector<Frame> frames;
    std::printf("lit share of each layer at density 1, %s:\n", palette);
    for (int kind = 0; kind < STYLES; ++kind) {
        frames.push_back(renderLayer(r, testLayer(kind, usualSprite(kind), 1.0f), music, CLOCK));
        const double lit = changedShare(frames.back(), empty);
        std::printf("  %-18s %6.2f %%\n", styleLabel(kind).c_str(), 100.0 * lit);
        EXPECT_GE(lit, LIT_FLOOR) << styleLabel(kind) << " is nearly empty on the " << palette << " scene";
    }
    for (const FramePair& p : closestPairs(frames, 3)) {
        std::printf("close pair, %s: %s and %s, %.2f %% of the pixels differ\n", palette,
                    styleLabel(static_cast<int>(p.a)).c_str(), styleLabel(static_cast<int>(p.b)).c_str(),
                    100.0 * p.share);
    }
    writeSheet(std::string("particle_styles_480") + (pale ? "_pale" : ""), frames, styleLabel, 8, SHEET_W, SHEET_H);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The closest pair of frames by changed share; every pair must differ by more
// than minShare.
void expectPairwiseDifferent(const std::vector<Frame>& frames, double minShare, const char* what) {
    double closest = 1.0;
    size_t closestA = 0, closestB = 0;
    for (size_t a = 0; a < frames.size(); ++a) {
        for (size_t b = a + 1; b < frames.size(); ++b) {
            const double share = changedShare(frames[a], frames[b]);
            if (share < closest) {
                closest = share;
                closestA = a;
                closestB = b;
            }
            EXPECT_GT(share, minShare) << what << " " << a << " and " << b;
        }
    }
    std::printf("closest %s: %zu and %zu, %.2f %% of the pixels differ\n", what, closestA, closestB,
                100.0 * closest);
}

struct StylesFixture : testing::Test {
    Renderer r;
    void SetUp() override { ASSERT_TRUE(useGlContext()); }
};

} // namespace

// The contact sheet's frames, each style with the sprite a scene usually
// gives it: each style shows, and differs from every other.
TEST_F(StylesFixture, EveryStyleShowsAndDiffersFromEveryOther) {
    showScene(r, particleTestScene(false));
    const MusicLevels music = typicalMusic();
    const Frame empty = renderLayer(r, testLayer(0, 0, 0.0f), music, CLOCK);
    std::vector<Frame> frames;
    for (int kind = 0; kind < STYLES; ++kind) {
        frames.push_back(renderLayer(r, testLayer(kind, usualSprite(kind)), music, CLOCK));
        EXPECT_GT(changedShare(frames.back(), empty), 0.002) << styleLabel(kind) << " draws nothing";
    }
    writeSheet("particle_styles", frames, styleLabel, 8);
    expectPairwiseDifferent(frames, 0.01, "styles");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(StylesFixture, EveryStyleReadsOnAPaleScene) {
    showScene(r, particleTestScene(true));
    const MusicLevels music = typicalMusic();
    std::vector<Frame> frames;
    const Frame empty = renderLayer(r, testLayer(0, 0, 0.0f), music, CLOCK);
    for (int kind = 0; kind < STYLES; ++kind) {
        frames.push_back(renderLayer(r, testLayer(kind, usualSprite(kind)), music, CLOCK));
        EXPECT_GT(changedShare(frames.back(), empty), 0.002) << styleLabel(kind) << " vanishes";
    }
    writeSheet("particle_styles_pale", frames, styleLabel, 8);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(StylesFixture, EveryLayerLightsItsShareAtFullDensityOnADarkScene) { sweepFullDensity(r, false); }

TEST_F(StylesFixture, EveryLayerLightsItsShareAtFullDensityOnAPaleScene) { sweepFullDensity(r, true); }

// Silent against loud music with kick, beat and loudness at 0: the change
// comes from the bass, mid, high and spectrum reactions alone. The particle
// clock moves every style but those that follow only the spectrum; equal
// clocks draw equal frames.
TEST_F(StylesFixture, EveryStyleFollowsTheMusicAndTheClock) {
    showScene(r, particleTestScene(false));
    const MusicLevels silent = silentMusic();
    const MusicLevels loud = loudMusic();
    double leastMusic = 1.0, leastClock = 1.0;
    int leastMusicKind = 0, leastClockKind = 0;
    for (int kind = 0; kind < STYLES; ++kind) {
        const ParticleLayer layer = testLayer(kind, 0, SWEEP_DENSITY);
        const Frame start = renderLayer(r, layer, loud, 0.0f);
        const double music = changedShare(renderLayer(r, layer, silent, 0.0f), start);
        if (music < leastMusic) {
            leastMusic = music;
            leastMusicKind = kind;
        }
        EXPECT_GT(music, 0.001) << styleLabel(kind) << " ignores the music";

        const Frame later = renderLayer(r, layer, loud, 2.0f);
        EXPECT_TRUE(renderLayer(r, layer, loud, 2.0f) == later) << styleLabel(kind) << " differs at equal clocks";
        if (mayStandStill(kind)) continue;
        const double clock = changedShare(start, later);
        if (clock < leastClock) {
            leastClock = clock;
            leastClockKind = kind;
        }
        EXPECT_GT(clock, 0.001) << styleLabel(kind) << " stands still";
    }
    std::printf("least music change: %s, %.2f %% of the pixels\n", styleLabel(leastMusicKind).c_str(),
                100.0 * leastMusic);
    std::printf("least clock change: %s, %.2f %% of the pixels\n", styleLabel(leastClockKind).c_str(),
                100.0 * leastClock);
}

// Every mask on one layer of large sprites: pairwise different, the values
// without a shape of their own drawn as the plus.
TEST_F(StylesFixture, EverySpriteMaskDiffers) {
    showScene(r, particleTestScene(false));
    const MusicLevels music = typicalMusic();
    std::vector<Frame> frames;
    for (int sprite = 0; sprite < PARTICLE_SPRITE_COUNT; ++sprite) {
        ParticleLayer layer = testLayer(particle_kind::BOKEH, sprite, 0.8f);
        frames.push_back(renderLayer(r, layer, music, CLOCK));
    }
    writeSheet("particle_sprites", frames, spriteLabel, 5);
    expectPairwiseDifferent(frames, 0.005, "sprites");
    for (int outside : {PARTICLE_SPRITE_COUNT, -1}) {
        const Frame other = renderLayer(r, testLayer(particle_kind::BOKEH, outside, 0.8f), music, CLOCK);
        EXPECT_TRUE(other == frames[7]) << "sprite " << outside;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
