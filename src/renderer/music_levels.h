// The music values the programs hand to the renderer every frame: 30 float
// slots addressed by number (spectrum, band levels, energy, beat accent, mood
// factors, intensity, kick).
#pragma once

#include <array>

namespace music_slot {
constexpr int SPECTRUM = 0;  // 16 band levels, low to high, 0..1
constexpr int SPECTRUM_BANDS = 16;
constexpr int BASS = 16;
constexpr int MID = 17;
constexpr int HIGH = 18;
constexpr int LOUD = 19;
constexpr int ENERGY = 21;
constexpr int ACCENT = 23;           // beat accent, >= 0
constexpr int MOOD_DENSITY = 24;     // around 1
constexpr int MOOD_MOTION = 25;
constexpr int MOOD_BRIGHTNESS = 26;
constexpr int MOOD_SATURATION = 27;
constexpr int INTENSITY = 28;        // 0..1
constexpr int KICK = 29;             // >= 0
constexpr int COUNT = 30;
} // namespace music_slot

struct MusicLevels {
    std::array<float, music_slot::COUNT> v = defaults();

    float& operator[](int slot) { return v[slot]; }
    float operator[](int slot) const { return v[slot]; }

    // Every slot 0 except energy 0.3, the four mood factors 1 and intensity 0.5.
    static constexpr std::array<float, music_slot::COUNT> defaults() {
        std::array<float, music_slot::COUNT> d{};
        d[music_slot::ENERGY] = 0.3f;
        d[music_slot::MOOD_DENSITY] = 1.0f;
        d[music_slot::MOOD_MOTION] = 1.0f;
        d[music_slot::MOOD_BRIGHTNESS] = 1.0f;
        d[music_slot::MOOD_SATURATION] = 1.0f;
        d[music_slot::INTENSITY] = 0.5f;
        return d;
    }
};
