// The player on a real SDL playback device. These tests run alone (RUN_SERIAL):
// the dummy driver keeps time with sleeps, which other tests' load would stretch.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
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
    // Start timing at a callback boundary.
    const uint64_t first = player.position.load();
    while (player.position.load() == first) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto start = Clock::now();
    const double startPosition = player.positionSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    const double played = player.positionSeconds() - startPosition;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    player.close();
    EXPECT_EQ(player.device, 0u);
    EXPECT_NEAR(played / elapsed, 1.0, 0.05) << played << " s played in " << elapsed << " s";
}
