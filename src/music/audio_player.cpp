/*
 * Plays tracks of interleaved stereo float samples through an SDL audio device. open starts the
 * callbacks, which call mix on the audio thread to fill each buffer: the current track fades in
 * along a quarter sine, and the previous one fades out over the same 1.2 s. setTrack, seek and
 * wobble take the same mutex as mix, so their changes land between buffers. mix copies cursor into
 * position at the end of each buffer, and positionSeconds and isFinished read that position.
 * Tracks being dropped are moved into locals declared before the lock, so they are freed after it
 * is released.
 */
#include "music/audio_player.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Track frames are read one per output frame with no resampling outside a wobble, so they play at
// the device rate. The obtained rate is kept in sampleRate for the time conversions.
constexpr int DEVICE_RATE = 48000;
// 10 ms at 48 kHz: short enough for the song clock, which reads the position.
// (A whole number of milliseconds also keeps SDL's dummy driver, which sleeps in
// whole milliseconds between buffers, at the true rate.)
constexpr int DEVICE_BUFFER_FRAMES = 480;
// At 48 kHz the fade step is 1 / 57600 per frame, so a fade from 0 to 1 takes 57600 frames.
constexpr double CROSSFADE_SECONDS = 1.2;

// Converts the byte count to stereo frames: 3840 bytes give 480 frames.
void audioDataCallback(void* player, Uint8* stream, int bytes) {
    static_cast<AudioPlayer*>(player)->mix(reinterpret_cast<float*>(stream),
                                           static_cast<uint32_t>(bytes) / (2 * sizeof(float)));
}

uint64_t frameCount(const Track& track) {
    return track.samples.size() / 2;
}

// Linear up to 0.9, then bent by tanh towards 1.0. For example, x = 1.0 gives 0.9 + 0.1 · tanh(1)
// ≈ 0.976, so the output never goes beyond ±1.
float softClip(float x) {
    const float magnitude = std::fabs(x);
    if (magnitude <= 0.9f) return x;
    const float clipped = 0.9f + 0.1f * std::tanh((magnitude - 0.9f) * 10.0f);
    return x < 0.0f ? -clipped : clipped;
}

} // namespace

AudioPlayer::~AudioPlayer() {
    // Closing first stops the callbacks before the tracks are released.
    close();
    current.reset();
    previous.reset();
}

bool AudioPlayer::open() {
    if (device != 0) return true;
    // SDL must leave SIGINT and SIGTERM alone so that Ctrl-C still ends the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "[audio] could not open playback device\n");
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = DEVICE_RATE;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = DEVICE_BUFFER_FRAMES;
    wanted.callback = audioDataCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // SDL converts to whatever the hardware wants, so the callback always sees this format.
    SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (opened == 0) {
        std::fprintf(stderr, "[audio] could not open playback device\n");
        // Undoes the subsystem initialisation that succeeded above.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    sampleRate = static_cast<uint32_t>(obtained.freq);
    device = opened;
    SDL_PauseAudioDevice(opened, 0);  // starts the callbacks; cannot fail
    return true;
}

void AudioPlayer::close() {
    if (device == 0) return;
    // Closing waits for a running callback, which takes the mutex: never hold it here.
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioPlayer::setTrack(std::shared_ptr<Track> track) {
    std::shared_ptr<Track> cutOff;  // freed after the mutex is released
    std::lock_guard<std::mutex> lock(mutex);
    // A track that is still fading out is dropped at once, so only one track fades out at a time.
    cutOff = std::move(previous);
    // The outgoing track fades out from its current fade-in level. With no current track, fadeOut
    // is 0 and the next mix drops it.
    fadeOut = current ? fadeIn : 0.0f;
    previous = std::move(current);
    previousCursor = cursor;
    current = std::move(track);
    cursor = 0;
    fraction = 0.0;
    position = 0;
    // The new track starts silent, since sin(0) = 0.
    fadeIn = 0.0f;
}

void AudioPlayer::seek(double seconds) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!current) return;
    // Clamp in double: a negative, huge or NaN time never reaches the integer conversion.
    const double frames = static_cast<double>(frameCount(*current));
    double target = seconds * static_cast<double>(sampleRate);
    // !(target > 0) also catches NaN.
    if (!(target > 0.0)) target = 0.0;
    if (target > frames) target = frames;
    // The cursor may equal the frame count, and isFinished then reports true.
    cursor = static_cast<uint64_t>(target);
    fraction = 0.0;
    position = cursor;
}

void AudioPlayer::wobble(float depth, float seconds) {
    std::lock_guard<std::mutex> lock(mutex);
    wobbleDepth = depth;
    double length = static_cast<double>(seconds) * static_cast<double>(sampleRate);
    // A NaN length, or one under a frame, becomes a single frame.
    if (!(length >= 1.0)) length = 1.0;
    // Longer than any song by far, and still exact as an integer.
    length = std::min(length, 9.0e15);
    wobbleLength = static_cast<uint64_t>(length);
    // Resetting the counter starts a wobble: while it is below wobbleLength, mix takes the
    // resampling path.
    wobbleCounter = 0;
}

double AudioPlayer::positionSeconds() const {
    if (!current) return 0.0;
    return static_cast<double>(position.load()) / sampleRate;
}

bool AudioPlayer::isFinished() const {
    if (!current) return false;
    return position.load() >= frameCount(*current);
}

void AudioPlayer::mix(float* out, uint32_t frames) {
    // Zeroed first, so a paused player outputs silence.
    std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
    // Declared before the lock_guard, so it is destroyed after the unlock.
    std::shared_ptr<Track> finished;  // a faded-out track is freed after unlocking
    std::lock_guard<std::mutex> lock(mutex);
    if (paused) return;

    constexpr float HALF_PI = std::numbers::pi_v<float> / 2.0f;
    const float step = 1.0f / static_cast<float>(CROSSFADE_SECONDS * sampleRate);

    if (current) {
        const float* samples = current->samples.data();
        const uint64_t count = frameCount(*current);
        // The plain path copies frames until the track ends; the rest of the buffer stays silent.
        if (wobbleCounter >= wobbleLength) {
            uint32_t k = 0;
            for (; k < frames && cursor + k < count; ++k) {
                fadeIn = std::min(fadeIn + step, 1.0f);
                const float gain = std::sin(fadeIn * HALF_PI);
                out[2 * k] += samples[2 * (cursor + k)] * gain;
                out[2 * k + 1] += samples[2 * (cursor + k) + 1] * gain;
            }
            cursor += k;
        } else {
            for (uint32_t k = 0; k < frames && cursor < count; ++k) {
                fadeIn = std::min(fadeIn + step, 1.0f);
                const float gain = std::sin(fadeIn * HALF_PI);
                const float u = static_cast<float>(fraction);
                // Linear interpolation towards the next frame, clamped to the last one.
                const uint64_t next = std::min(cursor + 1, count - 1);
                out[2 * k] += (samples[2 * cursor] * (1.0f - u) + samples[2 * next] * u) * gain;
                out[2 * k + 1] += (samples[2 * cursor + 1] * (1.0f - u) + samples[2 * next + 1] * u) * gain;
                double speed = 1.0;
                if (wobbleCounter < wobbleLength) {
                    // Speed rises from 1 to 1 + depth halfway through and back again. With depth
                    // 0.1 over 48000 frames, frame 24000 plays at 1.1 frames per output frame; a
                    // negative depth slows playback.
                    speed = 1.0 + wobbleDepth * std::sin(static_cast<double>(wobbleCounter) *
                                                         std::numbers::pi / static_cast<double>(wobbleLength));
                    ++wobbleCounter;
                }
                fraction += speed;
                // A speed above 2 moves the cursor on by more than one frame.
                while (fraction >= 1.0) {
                    fraction -= 1.0;
                    ++cursor;
                }
            }
        }
    }

    if (previous) {
        const float* samples = previous->samples.data();
        const uint64_t count = frameCount(*previous);
        // The previous track plays without wobble or interpolation.
        for (uint32_t k = 0; k < frames && previousCursor < count; ++k) {
            fadeOut = std::max(fadeOut - step, 0.0f);
            const float gain = std::sin(fadeOut * HALF_PI);
            out[2 * k] += samples[2 * previousCursor] * gain;
            out[2 * k + 1] += samples[2 * previousCursor + 1] * gain;
            ++previousCursor;
        }
        // Freed once it is silent or has run out.
        if (fadeOut <= 0.0f || previousCursor >= count) finished = std::move(previous);
    }

    position = cursor;
    // Muting still moves the cursor and the fades on; only the output is zeroed.
    if (muted) std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
    // Clips the sum of both tracks.
    for (size_t i = 0; i < 2 * static_cast<size_t>(frames); ++i) out[i] = softClip(out[i]);
}
