// The player on a real SDL playback device: none on this machine, then SDL's
// dummy driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <thread>

#include "music/audio_player.h"
#include "music/library.h"

TEST(AudioDevice, OpenFailsWithoutASoundDevice) {
    // The machine's own drivers (this machine has no sound card), then a driver
    // that does not exist.
    for (const char* driver : {static_cast<const char*>(nullptr), "no-such-driver"}) {
        if (driver) setenv("SDL_AUDIODRIVER", driver, 1);
        else unsetenv("SDL_AUDIODRIVER");
        AudioPlayer player;
        testing::internal::CaptureStderr();
        const bool opened = player.open();
        const std::string err = testing::internal::GetCapturedStderr();
        unsetenv("SDL_AUDIODRIVER");
        if (opened && !driver) continue;  // a machine with sound: nothing to see here
        EXPECT_FALSE(opened);
        EXPECT_NE(err.find("[audio] could not open playback device\n"), std::string::npos) << err;
        EXPECT_EQ(player.device, 0u);
        EXPECT_EQ(player.positionSeconds(), 0.0);
    }
}

// The dummy driver hands SDL's callback one buffer, then sleeps for the
// buffer's length in whole milliseconds. A busy machine only makes it late, so
// the checks hold under any load: the position advances in whole 10 ms buffers
// (a wrong frame count per callback breaks that), and never runs ahead of the
// wall clock (a buffer that is not a whole number of milliseconds does).
TEST(AudioDevice, PositionFollowsWallTimeOnTheDummyDriver) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioPlayer player;
    const bool opened = player.open();
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(opened);
    EXPECT_EQ(player.sampleRate, 48000u);
    auto track = std::make_shared<Track>();
    track->samples.assign(10 * 48000 * 2, 0.1f);  // 10 s of steady stereo
    player.setTrack(std::move(track));

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    // Starts at a callback boundary: no callback that follows began before the
    // last moment the position was seen unchanged.
    const uint64_t first = player.position.load();
    auto start = Clock::now();
    uint64_t startPosition = first;
    while (startPosition == first && Clock::now() < deadline) {
        const auto seen = Clock::now();
        startPosition = player.position.load();
        if (startPosition == first) start = seen;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_NE(startPosition, first) << "no callback";

    // Two seconds of sound, whatever they take.
    uint64_t last = startPosition, steps = 0;
    double ahead = -1e9;  // the most the position ran ahead of the clock, in seconds
    while (last - startPosition < 2u * 48000u && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        const uint64_t now = player.position.load();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        ahead = std::max(ahead, static_cast<double>(now - startPosition) / 48000.0 - elapsed);
        if (now != last) steps = std::gcd(steps, now - last);
        last = now;
    }
    player.close();
    EXPECT_EQ(player.device, 0u);
    ASSERT_GE(last - startPosition, 2u * 48000u) << "the position stopped at " << last;
    EXPECT_EQ(steps, 480u);  // 10 ms at 48 kHz, the whole of every buffer
    EXPECT_LE(ahead, 0.001);
}
