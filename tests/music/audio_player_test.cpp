#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "music/audio_player.h"

namespace {

constexpr uint32_t RATE = 48000;
constexpr uint32_t BLOCK = 512;
constexpr double PI = std::numbers::pi;

std::shared_ptr<Track> constantTrack(double seconds, float left, float right) {
    auto track = std::make_shared<Track>();
    track->samples.resize(static_cast<size_t>(seconds * RATE) * 2);
    for (size_t i = 0; i < track->samples.size(); i += 2) {
        track->samples[i] = left;
        track->samples[i + 1] = right;
    }
    return track;
}

// Runs the player for `frames` output frames in device-sized blocks and returns them.
std::vector<float> play(AudioPlayer& player, size_t frames) {
    std::vector<float> out(frames * 2);
    for (size_t done = 0; done < frames;) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(BLOCK, frames - done));
        player.mix(out.data() + 2 * done, n);
        done += n;
    }
    return out;
}

// Hands `track` to the player and keeps a weak view of it, to see when it is freed.
std::weak_ptr<Track> start(AudioPlayer& player, std::shared_ptr<Track> track) {
    std::weak_ptr<Track> view = track;
    player.setTrack(std::move(track));
    return view;
}

double fadeGain(double progress) { return std::sin(std::min(progress, 1.0) * PI / 2); }

const double STEP = 1.0 / (1.2 * RATE);
const size_t FADE_FRAMES = static_cast<size_t>(1.2 * RATE);

} // namespace

TEST(AudioPlayer, NothingToPlay) {
    AudioPlayer player;
    EXPECT_EQ(player.positionSeconds(), 0.0);
    EXPECT_FALSE(player.isFinished());
    player.seek(3.0);
    const auto out = play(player, 100);
    for (float v : out) ASSERT_EQ(v, 0.0f);
}

TEST(AudioPlayer, FirstTrackFadesInOverOnePointTwoSeconds) {
    AudioPlayer player;
    player.setTrack(constantTrack(3.0, 0.5f, -0.25f));
    const auto out = play(player, FADE_FRAMES + 1000);
    for (size_t k = 0; k < FADE_FRAMES + 1000; k += 97) {
        ASSERT_NEAR(out[2 * k], 0.5 * fadeGain((k + 1) * STEP), 1e-3) << k;
        ASSERT_NEAR(out[2 * k + 1], -0.25 * fadeGain((k + 1) * STEP), 1e-3) << k;
    }
    // Full gain is reached within a few frames of 1.2 s, not before.
    size_t full = 0;
    while (out[2 * full] != 0.5f) ++full;
    EXPECT_NEAR(static_cast<double>(full), static_cast<double>(FADE_FRAMES), 50.0);
    EXPECT_EQ(player.position.load(), FADE_FRAMES + 1000);
}

TEST(AudioPlayer, CrossfadeAndACutInTheMiddleOfIt) {
    AudioPlayer player;
    const std::weak_ptr<Track> first = start(player, constantTrack(10.0, 0.5f, 0.0f));
    play(player, FADE_FRAMES + 100);
    player.setTrack(constantTrack(10.0, 0.0f, 0.5f));
    auto out = play(player, RATE / 2);
    const double t = (RATE / 2) * STEP;  // half a second into the crossfade
    EXPECT_NEAR(out[2 * (RATE / 2 - 1)], 0.5 * fadeGain(1.0 - t), 1e-3);
    EXPECT_NEAR(out[2 * (RATE / 2 - 1) + 1], 0.5 * fadeGain(t), 1e-3);
    EXPECT_NEAR(player.positionSeconds(), 0.5, 1e-9);

    // A third track cuts the first off at once; the second fades out from where it was.
    player.setTrack(constantTrack(10.0, 0.25f, 0.25f));
    EXPECT_TRUE(first.expired());
    out = play(player, 1);
    EXPECT_NEAR(out[0], 0.25 * fadeGain(STEP), 1e-4);
    EXPECT_NEAR(out[1], 0.5 * fadeGain(t - STEP) + 0.25 * fadeGain(STEP), 1e-3);
}

TEST(AudioPlayer, FadedOutTrackIsReleased) {
    AudioPlayer player;
    const std::weak_ptr<Track> first = start(player, constantTrack(5.0, 0.5f, 0.5f));
    play(player, FADE_FRAMES + 100);
    player.setTrack(constantTrack(5.0, 0.1f, 0.1f));
    play(player, FADE_FRAMES - 1000);
    EXPECT_FALSE(first.expired());
    play(player, 2000);
    EXPECT_TRUE(first.expired());
}

TEST(AudioPlayer, PauseStopsAndMuteSilences) {
    AudioPlayer player;
    player.setTrack(constantTrack(5.0, 0.5f, 0.5f));
    auto before = play(player, 1000);
    player.paused = true;
    auto out = play(player, 1000);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(player.position.load(), 1000u);
    player.paused = false;
    out = play(player, 1);
    EXPECT_NEAR(out[0], 0.5 * fadeGain(1001 * STEP), 1e-4);  // the fade goes on where it stopped
    EXPECT_GT(out[0], before[2 * 999]);

    player.muted = true;
    out = play(player, 1000);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(player.position.load(), 2001u);
}

TEST(AudioPlayer, SeekClampsToTheTrack) {
    AudioPlayer player;
    player.setTrack(constantTrack(2.0, 0.5f, 0.5f));
    const struct {
        double seconds;
        uint64_t frame;
    } cases[] = {{0.5, 24000}, {-3.0, 0}, {1e300, 2 * RATE}, {2.5, 2 * RATE}, {NAN, 0}, {-INFINITY, 0}, {INFINITY, 2 * RATE}};
    for (const auto& c : cases) {
        player.seek(c.seconds);
        EXPECT_EQ(player.position.load(), c.frame) << c.seconds;
    }
    player.seek(10.0);
    EXPECT_EQ(play(player, 10)[0], 0.0f);
    EXPECT_TRUE(player.isFinished());
    player.seek(1.0);
    EXPECT_FALSE(player.isFinished());
    EXPECT_DOUBLE_EQ(player.positionSeconds(), 1.0);
}

TEST(AudioPlayer, WobbleSlowsAlongHalfASine) {
    AudioPlayer player;
    // A ramp, so the output shows the read position.
    auto track = std::make_shared<Track>();
    const size_t frames = 4 * RATE;
    for (size_t i = 0; i < frames; ++i) {
        track->samples.push_back(static_cast<float>(i) / frames);
        track->samples.push_back(0.0f);
    }
    player.setTrack(track);
    play(player, FADE_FRAMES + 1000);  // past the fade-in
    const uint64_t start = player.position.load();

    player.wobble(-0.15f, 0.9f);
    // 0.9 s as a float is just below 0.9: the wobble lasts 43199 output frames.
    const size_t length = 43199;
    auto out = play(player, length);
    const double expectedAdvance = length - 0.15 * length * 2 / PI;
    EXPECT_NEAR(static_cast<double>(player.position.load() - start), expectedAdvance, 2.0);
    // In the middle the song runs at 85 % speed.
    const size_t middle = length / 2;
    const double slope = (out[2 * (middle + 100)] - out[2 * (middle - 100)]) / 200.0 * frames;
    EXPECT_NEAR(slope, 0.85, 0.01);
    // Afterwards it is back at full speed.
    const uint64_t after = player.position.load();
    play(player, BLOCK);
    EXPECT_EQ(player.position.load() - after, BLOCK);

    // A wobble of no length lasts one frame at full speed.
    player.wobble(-0.5f, 0.0f);
    const uint64_t before = player.position.load();
    play(player, BLOCK);
    EXPECT_EQ(player.position.load() - before, BLOCK);
}

TEST(AudioPlayer, SoftClipsLoudSamples) {
    AudioPlayer player;
    player.setTrack(constantTrack(3.0, 1.0f, -2.0f));
    auto out = play(player, FADE_FRAMES + 100);
    EXPECT_NEAR(out[2 * (FADE_FRAMES + 99)], 0.97616, 1e-5);
    EXPECT_NEAR(out[2 * (FADE_FRAMES + 99) + 1], -1.0, 1e-5);
    for (float v : out) ASSERT_LE(std::fabs(v), 1.0f);

    AudioPlayer quiet;
    quiet.setTrack(constantTrack(3.0, 0.9f, -0.9f));
    out = play(quiet, FADE_FRAMES + 100);
    EXPECT_EQ(out[2 * (FADE_FRAMES + 99)], 0.9f);
    EXPECT_EQ(out[2 * (FADE_FRAMES + 99) + 1], -0.9f);
}
