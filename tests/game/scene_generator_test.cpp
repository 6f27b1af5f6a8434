/*
 * Checks the scene generator, which turns song traits and a seed into a scene code. weightedPick
 * must skip weights that are not positive. Over 100000 seeds every code must stay in range, avoid
 * switched-off values and keep the layer, surface and shape exclusions, with set rates of surfaces
 * and layers. The tests also pin golden codes and determinism, and check how the key steers the
 * hue and how the song hash is mixed into the seed. A fixture resets the process-wide option table
 * from the compiled-in text before each test and restores it afterwards, because some tests switch
 * values off.
 */
#include <gtest/gtest.h>

#include <set>

#include "game/random.h"
#include "game/scene_generator.h"
#include "game/scene_options.h"

namespace {

// Tests that switch values off start from the compiled-in table and restore it.
class SceneGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        // The option table is global, so it is saved here and put back in TearDown. That keeps
        // switches from leaking into later tests.
        saved_ = sceneOptionTable();
        sceneOptionTable() = parseSceneOptionText(compiledSceneOptionsText());
    }
    void TearDown() override { sceneOptionTable() = saved_; }

    // Switches off every value of the field, then switches on only the listed ones.
    static void onlyOn(int field, std::initializer_list<int> values) {
        for (int v = 0; v < sceneFieldCount(field); ++v) setOptionOn(field, v, false);
        for (int v : values) setOptionOn(field, v, true);
    }

private:
    SceneOptionTable saved_;
};

// Fills every trait a test varies. Any trait not set keeps its default from SongTraits.
SongTraits song(uint64_t hash, int key, bool minor, float bright, float bass, float air, float dens,
                float bpm) {
    SongTraits t;
    t.hash = hash;
    t.key = key;
    t.minor = minor;
    t.bright = bright;
    t.bass = bass;
    t.air = air;
    t.dens = dens;
    t.bpm = bpm;
    return t;
}

bool isOneOf(int v, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

// Takes a PARTICLES field value, whose style is value - 1, and asks whether that style is one of
// the three the exclusions treat like sea.
bool isSeaLike(int particlesValue) { return isOneOf(particlesValue - 1, {2, 40, 43}); }

// The inverse of the generator's finalizer: the state whose next draw is `value`.
uint64_t stateBefore(uint64_t value) {
    // Newton's step x = x(2 - mx) doubles the number of correct low bits of the inverse of an odd
    // m mod 2^64. x = m is already right to 3 bits, since m*m is 1 mod 8, so six steps give 192
    // bits, more than 64.
    auto inverse = [](uint64_t m) {
        uint64_t x = m;
        for (int i = 0; i < 6; ++i) x *= 2 - m * x;
        return x;
    };
    uint64_t z = value;
    // Each xor with its own right shifts by k and 2k undoes one xorshift step of the finalizer:
    // the shifted terms cancel because 3k is at least 64. The steps run in reverse order.
    z ^= (z >> 31) ^ (z >> 62);
    z *= inverse(0x94d049bb133111ebull);
    z ^= (z >> 27) ^ (z >> 54);
    z *= inverse(0xbf58476d1ce4e5b9ull);
    z ^= (z >> 30) ^ (z >> 60);
    // The finalizer runs on the state after the gamma is added, so subtracting it gives the state
    // one draw earlier.
    return z - rng::GOLDEN_GAMMA;
}

TEST(WeightedPick, NeverPicksAZeroWeight) {
    // After the draw the state holds the drawn value, so s ends at exactly 0.
    uint64_t state = stateBefore(0);  // the next draw is exactly 0
    {
        uint64_t probe = state;
        ASSERT_EQ(rng::uniform(probe), 0.0f);
    }
    const float weights[] = {0.0f, -1.0f, 0.0f, 2.0f, 1.0f};
    uint64_t s = state;
    // With u = 0, indices 0..2 have zero or negative weight and must be skipped, so the first
    // positive weight, at index 3, wins.
    EXPECT_EQ(weightedPick(s, weights), 3);
    EXPECT_EQ(s, 0u);  // one draw
    s = state;
    // The same zero draw must not land on style 0. This holds only if that style carries no weight
    // under these traits.
    EXPECT_NE(pickParticleStyle(s, SongTraits{}, MOOD_NIGHT, 0), 0);

    const float none[] = {0.0f, -2.0f, 0.0f};
    s = 5;
    // When no weight is positive, the pick falls back to index 0.
    EXPECT_EQ(weightedPick(s, none), 0);

    std::vector<int> seen(5, 0);
    s = 9;
    for (int i = 0; i < 20000; ++i) ++seen[weightedPick(s, weights)];
    EXPECT_EQ(seen[0] + seen[1] + seen[2], 0);
    // Only weights 2 and 1 count, so index 3 should win 2/3 of the time, within 0.02.
    EXPECT_NEAR(seen[3] / 20000.0, 2.0 / 3.0, 0.02);
}

// The song traits the properties are checked over, one per seed in turn.
const SongTraits TRAITS[] = {
    SongTraits{},
    song(0x1234, 3, false, 0.9f, 0.2f, 0.8f, 0.9f, 170.0f),
    song(0xbeef, 9, true, 0.1f, 0.9f, 0.1f, 0.1f, 70.0f),
    song(42, 0, false, 0.5f, 0.5f, 0.5f, 0.5f, 120.0f),
};

TEST_F(SceneGenerator, CodePropertiesOverManySeeds) {
    const int count = 100000;
    int surfaces = 0, firsts = 0, seconds = 0, failures = 0;
    std::string firstFailure;
    auto fail = [&](const char* what, const SceneCode& code) {
        if (failures++ == 0) firstFailure = std::string(what) + " " + sceneCodeString(code);
    };
    for (int seed = 0; seed < count; ++seed) {
        // The traits cycle through TRAITS by seed, and seeds are spread by multiplying by 7919.
        const SceneCode code = drawSceneCode(TRAITS[seed % 4], static_cast<uint64_t>(seed) * 7919);
        const int p = code[FIELD_PARTICLES], p2 = code[FIELD_PARTICLES_2], surface = code[FIELD_SURFACE];
        for (int field = 0; field < SCENE_FIELD_COUNT; ++field) {
            // Range and option checks run on every field. Only the first failure's code is kept
            // for the message.
            if (code[field] < 0 || code[field] >= sceneFieldCount(field)) fail("range", code);
            if (!isOptionOn(field, code[field])) fail("switched off", code);
        }
        if (p2 > 0 && p == 0) fail("second without first", code);
        if (p2 > 0 && p2 == p) fail("same style twice", code);
        // These backgrounds and sea-like particle styles rule out the listed surfaces, and the
        // generator must keep that exclusion in every code.
        if ((isOneOf(code[FIELD_BACKGROUND], {2, 8, 9, 20, 21}) || isSeaLike(p) || isSeaLike(p2)) &&
            isOneOf(surface, {13, 14, 15, 16, 22, 23, 24, 25, 29, 30, 33, 36})) {
            fail("surface exclusion", code);
        }
        const int block = code[FIELD_BLOCKS];
        // Blocks up to 3 and those listed accept any shape. Every other block must avoid the
        // listed shapes.
        const bool anyShape = block <= 3 || isOneOf(block, {6, 8, 9, 11, 13, 16, 19, 21, 24, 26, 29, 32, 34, 40});
        if (!anyShape && isOneOf(code[FIELD_SHAPE], {2, 3, 5, 11, 13, 16, 17, 18, 19, 21, 22, 23})) {
            fail("shape for block", code);
        }
        surfaces += surface > 0;
        firsts += p > 0;
        seconds += p2 > 0;
    }
    EXPECT_EQ(failures, 0) << firstFailure;
    EXPECT_NEAR(surfaces / double(count), 0.65, 0.01);
    EXPECT_NEAR(firsts / double(count), 0.805, 0.01);
    // The expected second-layer rate is 0.55 x (0.35 + 0.65 x 0.7 x 0.5) = 0.55 x 0.5775, about
    // 0.318.
    EXPECT_NEAR(seconds / double(count), 0.55 * (0.35 + 0.65 * 0.7 * 0.5), 0.01);
}

TEST_F(SceneGenerator, SameTraitsAndSeedSameCode) {
    for (const SongTraits& traits : TRAITS) {
        // Seeds include 0 and the all-ones value, so the draw has to be deterministic at both ends
        // of the range.
        for (uint64_t seed : {0ull, 1ull, 0xffffffffffffffffull}) {
            EXPECT_EQ(drawSceneCode(traits, seed), drawSceneCode(traits, seed));
        }
    }
}

// Frozen codes: a change to the weights, the draw order or the arithmetic shows here.
TEST_F(SceneGenerator, GoldenCodes) {
    EXPECT_EQ(sceneCodeString(drawSceneCode(SongTraits{}, 0)), "00000f092917000001050a");
    EXPECT_EQ(sceneCodeString(drawSceneCode(SongTraits{}, 1)), "00060e0340000102020506");
    EXPECT_EQ(sceneCodeString(drawSceneCode(TRAITS[1], 12345)), "0200100c01000118000103");
    EXPECT_EQ(sceneCodeString(drawSceneCode(TRAITS[2], 0xdeadbeef)), "0003050e0d040f04000008");
    // makeScene mixes the song hash into the seed first, so its code differs from drawSceneCode's
    // code for the same seed.
    EXPECT_EQ(makeScene(TRAITS[1], 7).code, "00021404152d020c00020a");
}

TEST_F(SceneGenerator, HueFollowsTheKey) {
    std::set<int> key0, key7;
    for (uint64_t seed = 0; seed < 400; ++seed) {
        // Key 0 keeps the hue within five adjacent values that wrap around 0 mod 24, whether the
        // key is major or minor. Key 7 gives a different band of five.
        key0.insert(drawSceneCode(song(5, 0, seed % 2 == 1, 0.5f, 0.5f, 0.5f, 0.5f, 120), seed)[FIELD_HUE]);
        key7.insert(drawSceneCode(song(5, 7, false, 0.5f, 0.5f, 0.5f, 0.5f, 120), seed)[FIELD_HUE]);
        // Without a song: the second draw mod 24.
        uint64_t s = seed;
        rng::next(s);
        // With default traits, the first draw from the seed is used elsewhere, and the hue comes
        // straight from the second draw mod 24.
        EXPECT_EQ(drawSceneCode(SongTraits{}, seed)[FIELD_HUE], static_cast<int>(rng::next(s) % 24));
    }
    EXPECT_EQ(key0, (std::set<int>{0, 1, 2, 22, 23}));
    EXPECT_EQ(key7, (std::set<int>{0, 1, 2, 3, 4}));
}

TEST_F(SceneGenerator, SongHashIsMixedIntoTheSeed) {
    SongTraits a = TRAITS[3], b = TRAITS[3];
    b.hash = 43;
    // makeScene(traits, seed) equals expanding the code drawn with seed ^ splitmix64(traits.hash).
    EXPECT_EQ(makeScene(a, 99), expandScene(drawSceneCode(a, 99 ^ splitmix64(a.hash))));
    int differ = 0;
    for (uint64_t seed = 0; seed < 20; ++seed) differ += makeScene(a, seed).code != makeScene(b, seed).code;
    // Changing the hash from 42 to 43 must change at least 18 of 20 codes, so the hash reaches the
    // draws.
    EXPECT_GE(differ, 18);
}

TEST_F(SceneGenerator, FieldWithEveryValueOffStillPicks) {
    // With every mood switched off the generator still returns a mood, and all four show up across
    // 200 seeds.
    for (int v = 0; v < 4; ++v) setOptionOn(FIELD_MOOD, v, false);
    std::set<int> moods;
    for (uint64_t seed = 0; seed < 200; ++seed) moods.insert(drawSceneCode(SongTraits{}, seed)[FIELD_MOOD]);
    EXPECT_EQ(moods, (std::set<int>{0, 1, 2, 3}));
}

TEST_F(SceneGenerator, ExclusionsHoldWhenEverythingElseIsOff) {
    onlyOn(FIELD_BACKGROUND, {20});  // SEA
    // Only the excluded surfaces and shapes are left on, so keeping the exclusions means choosing
    // values that are switched off.
    onlyOn(FIELD_SURFACE, {13, 14, 15, 16, 22, 23, 24, 25, 29, 30, 33, 36});
    onlyOn(FIELD_BLOCKS, {4, 5});     // INSET, DOTS
    onlyOn(FIELD_SHAPE, {2, 3, 5, 11, 13, 16, 17, 18, 19, 21, 22, 23});
    int surfaces = 0;
    for (uint64_t seed = 0; seed < 3000; ++seed) {
        const SceneCode code = drawSceneCode(SongTraits{}, seed);
        ASSERT_EQ(code[FIELD_BACKGROUND], 20);
        ASSERT_TRUE(code[FIELD_BLOCKS] == 4 || code[FIELD_BLOCKS] == 5);
        EXPECT_FALSE(isOneOf(code[FIELD_SURFACE], {13, 14, 15, 16, 22, 23, 24, 25, 29, 30, 33, 36}))
            << sceneCodeString(code);
        EXPECT_FALSE(isOneOf(code[FIELD_SHAPE], {2, 3, 5, 11, 13, 16, 17, 18, 19, 21, 22, 23}))
            << sceneCodeString(code);
        surfaces += code[FIELD_SURFACE] > 0;
    }
    // More than a third of the seeds still get a surface, so the generator does not avoid the
    // exclusion by always choosing NONE.
    EXPECT_GT(surfaces, 1000);
}

} // namespace
