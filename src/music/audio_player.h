// The audio player: plays the current Track on the default playback device with
// a crossfade from the one before, pause, mute, seeking and a speed wobble. The
// main thread calls the operations; the device's audio thread calls mix.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "music/library.h"

class AudioPlayer {
public:
    AudioPlayer() = default;
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Opens and starts the playback device; false (with a message) when there is none.
    bool open();
    void close();

    // Starts `track` with a 1.2 s crossfade from the current one.
    void setTrack(std::shared_ptr<Track> track);
    void seek(double seconds);
    // A speed change of relative `depth` at its middle, over `seconds`, along half a sine.
    void wobble(float depth, float seconds);
    double positionSeconds() const;
    bool isFinished() const;

    // Fills `frames` interleaved stereo frames of `out`; the audio thread's work.
    void mix(float* out, uint32_t frames);

    uint32_t device = 0;  // the SDL playback device, 0 while none is open
    uint32_t sampleRate = 48000;
    std::atomic<uint64_t> position{0};  // the current track's cursor after the last mix
    std::atomic<bool> paused{false};
    std::atomic<bool> muted{false};

private:
    std::mutex mutex;  // guards the members below
    std::shared_ptr<Track> current;
    std::shared_ptr<Track> previous;
    uint64_t cursor = 0;
    uint64_t previousCursor = 0;
    float fadeIn = 1.0f;
    float fadeOut = 0.0f;
    double fraction = 0.0;  // read position between cursor and the next frame while resampling
    float wobbleDepth = 0.0f;
    uint64_t wobbleLength = 0;
    uint64_t wobbleCounter = 0;  // a wobble is active while below wobbleLength
};
