// The player and the library under two threads, for the ThreadSanitizer run.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "music/audio_player.h"
#include "music/library.h"
#include "sound_files.h"

namespace {

// A track of pseudo-random values, two per frame: a linear congruential step per value, whose top
// 24 bits over 2^24 give [0, 1), shifted to [-0.5, 0.5). The same seed gives the same track.
std::shared_ptr<Track> noiseTrack(uint32_t frames, uint32_t seed) {
    auto track = std::make_shared<Track>();
    track->samples.resize(2 * static_cast<size_t>(frames));
    for (float& v : track->samples) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return track;
}

} // namespace

// Nothing is asserted: the test exists for ThreadSanitizer to report any race between mix on the
// audio thread and each main-thread call.
TEST(SoundThreads, MixRunsAgainstEveryMainThreadOperation) {
    AudioPlayer player;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        // 512 frames of two samples each per mix call.
        std::vector<float> out(2 * 512);
        while (!stop) player.mix(out.data(), 512);
    });
    for (int i = 0; i < 300; ++i) {
        // Cycles through the six operations in turn, each 50 times over the 300 steps.
        switch (i % 6) {
        case 0: player.setTrack(noiseTrack(2000 + 97 * i, i)); break;
        case 1: player.seek(0.01 * (i % 7)); break;
        case 2: player.wobble(-0.15f, 0.01f); break;
        case 3: player.paused = !player.paused; break;
        case 4: player.muted = !player.muted; break;
        case 5:
            (void)player.positionSeconds();
            (void)player.isFinished();
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    audio.join();
}

TEST(SoundThreads, PrefetchAndTakeReadyLoop) {
    TempFolder tmp;
    std::vector<std::string> songs;
    for (int i = 0; i < 3; ++i) {
        std::vector<float> samples(2 * 12000);
        // k / 2 is the frame, so both samples of a frame match: a square wave 50 frames high, then
        // 50 low.
        for (size_t k = 0; k < samples.size(); ++k) samples[k] = (k / 2 % 100 < 50) ? 0.3f : -0.3f;
        const auto path = tmp / ("song" + std::to_string(i) + ".wav");
        ASSERT_TRUE(writeSoundFile(path, samples, 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
        songs.push_back(path.string());
    }
    Library library;
    library.shuffle = true;
    library.buildSongList(songs);
    AudioPlayer player;
    // Keeps the library's printed messages out of the test output; the captured text is discarded
    // at the end.
    testing::internal::CaptureStdout();
    int loaded = 0;
    // Frames until four loads came in (a busy machine's loads take a while).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Stops at four loads or after 120 s; four loads from three songs mean at least one song is
    // loaded more than once.
    for (int frame = 0; loaded < 4 && std::chrono::steady_clock::now() < end; ++frame) {
        library.prefetch(frame);
        if (auto track = library.takeReady()) {
            ++loaded;
            player.setTrack(std::move(track));
        }
        std::vector<float> out(2 * 256);
        player.mix(out.data(), 256);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded, 4);
}

TEST(SoundThreads, DeviceCallbackAgainstSetTrack) {
    // SDL's dummy driver lets open start a device callback without sound hardware; the variable is
    // cleared right after so that it does not reach later tests.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioPlayer player;
    const bool opened = player.open();
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(opened);
    for (int i = 0; i < 30; ++i) {
        player.setTrack(noiseTrack(1000 + 300 * i, i));
        player.wobble(-0.15f, 0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    player.close();
}
