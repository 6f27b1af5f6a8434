// Deterministic synthesised songs for the tests, the benchmarks and the demo song:
// tones and noise, click tracks at a tempo, chord progressions in a key, and a
// structured dance song at 128 bpm. Every call with the same arguments gives the
// same samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace synth {

std::vector<float> silence(double seconds, unsigned int rate);
std::vector<float> sine(double hz, double seconds, unsigned int rate, float amplitude = 0.5f);
// Uniform white noise in -amplitude..amplitude.
std::vector<float> whiteNoise(double seconds, unsigned int rate, float amplitude = 0.5f, uint64_t seed = 1);

// Adds gain * src into dst from sample offset on; dst grows when src reaches past its end.
void mix(std::vector<float>& dst, const std::vector<float>& src, size_t offset = 0, float gain = 1.0f);
// Appends gain * src to dst.
void append(std::vector<float>& dst, const std::vector<float>& src, float gain = 1.0f);

// One-shot drum sounds: a low kick with a falling pitch, a short high tick, a noise clap.
std::vector<float> kick(unsigned int rate);
std::vector<float> tick(unsigned int rate);
std::vector<float> clap(unsigned int rate);

enum class Click {
    Kick,         // a kick on every beat
    Tick,         // a tick on every beat
    KickAndTick,  // a kick on the first beat of each 4-beat bar, ticks on the others
};

// Clicks on the beats of a tempo, the first at firstBeat seconds, for the given length.
std::vector<float> clickTrack(double bpm, double seconds, unsigned int rate, Click sound, double firstBeat = 0.0);

// Triads on scale degrees (1 = tonic) of a key (0 = C), each held for secondsPerChord,
// over their root an octave lower. Minor keys use the harmonic minor scale, so V is major.
std::vector<float> chordProgression(int key, bool minor, const std::vector<int>& degrees,
                                    double secondsPerChord, unsigned int rate);

// INTRO, VERSE, BUILD, DROP, BREAK, DROP, OUTRO at 128 bpm in A minor, changing
// sharply at bar starts: intro and outro quiet, verse and build middling (the build
// with a rising noise), break quiet, the drops loudest.
struct StructuredSong {
    std::vector<float> samples;
    std::vector<double> sectionStarts;  // seconds
    std::vector<int> sectionTypes;      // SectionType values
    double bpm = 128.0;
};

constexpr std::array<int, 7> DEFAULT_SECTION_BARS = {16, 16, 16, 16, 16, 16, 16};

// The demo song the build writes: 48 bars (90 s), short enough to start at once,
// long enough for its analysis to open with an INTRO and reach DROP sections and
// PEAK phases.
constexpr unsigned int DEMO_RATE = 48000;
constexpr std::array<int, 7> DEMO_SECTION_BARS = {6, 8, 6, 8, 6, 8, 6};

StructuredSong structuredSong(unsigned int rate, const std::array<int, 7>& barsPerSection = DEFAULT_SECTION_BARS);

} // namespace synth
