/*
 * Renders repeatable mono float audio for tests and the demo song. Tones, noise and drum one-shots
 * are rendered into vectors, and mix adds one vector into another at a sample offset, growing the
 * destination when needed. clickTrack places sounds on a beat grid, chordProgression appends
 * chords one after another, and structuredSong renders seven sections bar by bar from per-section
 * gain recipes. Each noise source starts its own generator from a fixed seed and no random state
 * is shared, so repeated calls give identical samples. Every sample position comes from
 * sampleCount.
 */
#include "demo/song_synth.h"

#include <cmath>

#include "game/random.h"
#include "music/sections.h"

namespace synth {

namespace {

constexpr double TWO_PI = 2.0 * M_PI;

// Rounds seconds times rate to the nearest sample, and clamps negative durations to 0 samples;
// e.g. 0.25 s at 48000 Hz gives 12000.
size_t sampleCount(double seconds, unsigned int rate) {
    return static_cast<size_t>(std::llround(std::max(seconds, 0.0) * rate));
}

// Equal temperament with MIDI note 69 at 440 Hz, so note 57 is an octave lower at 220 Hz.
double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Several sines held for the length, with 10 ms fades at both ends.
std::vector<float> chordTone(const std::vector<int>& notes, const std::vector<float>& gains, double seconds,
                             unsigned int rate) {
    const size_t n = sampleCount(seconds, rate);
    // At least one sample, so the fade division below never divides by zero even at very low
    // rates; at 48000 Hz the fade is 480 samples.
    const size_t fade = std::max<size_t>(sampleCount(0.01, rate), 1);
    std::vector<float> out(n, 0.0f);
    // gains is read at the same index as notes, so it needs at least as many entries.
    for (size_t v = 0; v < notes.size(); ++v) {
        const double step = TWO_PI * midiHz(notes[v]) / rate;
        for (size_t i = 0; i < n; ++i) out[i] += gains[v] * static_cast<float>(std::sin(step * static_cast<double>(i)));
    }
    for (size_t i = 0; i < n; ++i) {
        // edge is the distance to the nearer end, so the ramp runs 0 at the first and last sample
        // up to full gain at `fade` samples in; when n is under twice the fade the two ramps
        // overlap and the peak never reaches full gain.
        const size_t edge = std::min(i, n - 1 - i);
        if (edge < fade) out[i] *= static_cast<float>(edge) / static_cast<float>(fade);
    }
    return out;
}

// A decaying sine burst for bass notes.
std::vector<float> pluck(int note, double seconds, unsigned int rate) {
    const size_t n = sampleCount(seconds, rate);
    const double step = TWO_PI * midiHz(note) / rate;
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        // A 5 ms linear attack avoids a click at the onset; the decay has a 0.12 s time constant,
        // so at t = 0.12 s the envelope is about 0.37.
        const double attack = std::min(t / 0.005, 1.0);
        out[i] = static_cast<float>(attack * std::exp(-t / 0.12) * std::sin(step * static_cast<double>(i)));
    }
    return out;
}

// Triad notes (MIDI) on a scale degree, starting at the given octave's tonic.
std::vector<int> triad(int key, bool minor, int degree, int base) {
    static constexpr int MAJOR[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int HARMONIC_MINOR[7] = {0, 2, 3, 5, 7, 8, 11};
    const int* scale = minor ? HARMONIC_MINOR : MAJOR;
    std::vector<int> notes;
    for (int step = 0; step < 3; ++step) {
        // Stacking every other scale step gives a triad: degree 5 reads indices 4, 6 and 8, the
        // last wrapping to scale[1] an octave up; in minor with key 0 and base 60 that is 67, 71,
        // 74, a major V. Degrees start at 1, which keeps the index non-negative.
        const int index = degree - 1 + 2 * step;
        notes.push_back(base + key + scale[index % 7] + 12 * (index / 7));
    }
    return notes;
}

} // namespace

std::vector<float> silence(double seconds, unsigned int rate) { return std::vector<float>(sampleCount(seconds, rate), 0.0f); }

std::vector<float> sine(double hz, double seconds, unsigned int rate, float amplitude) {
    std::vector<float> out(sampleCount(seconds, rate));
    const double step = TWO_PI * hz / rate;
    // Phase is computed from i rather than accumulated, so rounding does not build up over long
    // tones.
    for (size_t i = 0; i < out.size(); ++i) out[i] = amplitude * static_cast<float>(std::sin(step * static_cast<double>(i)));
    return out;
}

std::vector<float> whiteNoise(double seconds, unsigned int rate, float amplitude, uint64_t seed) {
    std::vector<float> out(sampleCount(seconds, rate));
    // The generator state starts from the seed on each call, so the same seed always gives the
    // same noise.
    uint64_t state = seed;
    for (float& v : out) v = amplitude * (2.0f * rng::uniform(state) - 1.0f);
    return out;
}

void mix(std::vector<float>& dst, const std::vector<float>& src, size_t offset, float gain) {
    // Only ever grows dst; samples already in it are kept and src is added on top.
    if (dst.size() < offset + src.size()) dst.resize(offset + src.size(), 0.0f);
    for (size_t i = 0; i < src.size(); ++i) dst[offset + i] += gain * src[i];
}

// Mixing at offset dst.size() places src right after the current end.
void append(std::vector<float>& dst, const std::vector<float>& src, float gain) { mix(dst, src, dst.size(), gain); }

std::vector<float> kick(unsigned int rate) {
    // A sine falling from about 400 Hz to 50 Hz, with a short noise click at its start.
    const size_t n = sampleCount(0.25, rate);
    std::vector<float> out(n);
    uint64_t state = 5;
    double phase = 0.0;
    // Phase is accumulated because the frequency changes per sample; sin(step * i) with a varying
    // step would jump. The pitch 50 + 350·e^(-t/0.015) starts at 400 Hz and is near 179 Hz after
    // 15 ms.
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double hz = 50.0 + 350.0 * std::exp(-t / 0.015);
        phase += TWO_PI * hz / rate;
        // The click noise decays with a 2 ms time constant; the fixed seed makes every kick
        // identical.
        const double click = 0.5 * std::exp(-t / 0.002) * (2.0 * rng::uniform(state) - 1.0);
        out[i] = static_cast<float>(0.9 * std::exp(-t / 0.08) * std::sin(phase) + click);
    }
    return out;
}

std::vector<float> tick(unsigned int rate) {
    const size_t n = sampleCount(0.03, rate);
    std::vector<float> out(n);
    uint64_t state = 7;
    const double step = TWO_PI * 4000.0 / rate;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double noise = 2.0 * rng::uniform(state) - 1.0;
        // 30 ms of a 4 kHz sine blended 60/40 with noise, decaying with a 4 ms time constant.
        out[i] = static_cast<float>(0.6 * std::exp(-t / 0.004) * (0.6 * std::sin(step * static_cast<double>(i)) + 0.4 * noise));
    }
    return out;
}

std::vector<float> clap(unsigned int rate) {
    const size_t n = sampleCount(0.15, rate);
    std::vector<float> out(n);
    uint64_t state = 11;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        // 150 ms of seeded noise decaying with a 30 ms time constant.
        out[i] = static_cast<float>(0.5 * std::exp(-t / 0.03) * (2.0 * rng::uniform(state) - 1.0));
    }
    return out;
}

std::vector<float> clickTrack(double bpm, double seconds, unsigned int rate, Click sound, double firstBeat) {
    std::vector<float> out = silence(seconds, rate);
    const std::vector<float> kickSound = kick(rate);
    const std::vector<float> tickSound = tick(rate);
    // Seconds per beat; at 120 bpm a beat is 0.5 s.
    const double beat = 60.0 / bpm;
    // Clicks stop at the first beat time at or past the end, and beat numbering starts at
    // firstBeat, so KickAndTick puts its kick on beats 0, 4, 8 counted from there.
    for (int b = 0; firstBeat + b * beat < seconds; ++b) {
        const bool useKick = sound == Click::Kick || (sound == Click::KickAndTick && b % 4 == 0);
        mix(out, useKick ? kickSound : tickSound, sampleCount(firstBeat + b * beat, rate));
    }
    // Clicks near the end grow out past the requested length through mix; this trims them back to
    // exactly seconds.
    out.resize(sampleCount(seconds, rate));
    return out;
}

std::vector<float> chordProgression(int key, bool minor, const std::vector<int>& degrees, double secondsPerChord,
                                    unsigned int rate) {
    std::vector<float> out;
    for (int degree : degrees) {
        // Each triad is built from middle C (60), and its root is doubled an octave lower at a
        // slightly higher gain.
        std::vector<int> notes = triad(key, minor, degree, 60);
        notes.push_back(notes[0] - 12);
        // Chords are appended, so chord k starts at k times the rounded chord length; empty
        // degrees give an empty vector.
        append(out, chordTone(notes, {0.15f, 0.15f, 0.15f, 0.2f}, secondsPerChord, rate));
    }
    return out;
}

StructuredSong structuredSong(unsigned int rate, const std::array<int, 7>& barsPerSection) {
    StructuredSong song;
    // At the default 128 bpm a beat is 0.46875 s and a bar 1.875 s, so the demo's 48 bars last 90
    // s.
    const double beat = 60.0 / song.bpm;
    const double bar = 4.0 * beat;
    int totalBars = 0;
    for (int bars : barsPerSection) totalBars += bars;
    // The extra 0.5 s lets sounds that start in the last beat be mixed without growing the buffer;
    // the resize at the end cuts it off.
    song.samples = silence(totalBars * bar + 0.5, rate);

    // Per section: overall gain and the gains of kick, clap, hats, bass, pad, riser.
    struct Recipe {
        int type;
        float gain, kick, clap, hats, bass, pad, riser;
    };
    // Recipes are matched to barsPerSection by position, so section s always gets recipe s; only
    // BUILD has a riser.
    static constexpr Recipe RECIPES[7] = {
        {INTRO, 0.12f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f},
        {VERSE, 0.4f, 0.8f, 0.0f, 0.5f, 0.7f, 0.6f, 0.0f},
        {BUILD, 0.4f, 0.8f, 0.6f, 0.6f, 0.5f, 0.6f, 0.5f},
        {DROP, 1.0f, 1.0f, 0.7f, 0.7f, 1.0f, 0.6f, 0.0f},
        {BREAK, 0.18f, 0.0f, 0.0f, 0.3f, 0.0f, 1.0f, 0.0f},
        {DROP, 1.0f, 1.0f, 0.7f, 0.7f, 1.0f, 0.6f, 0.0f},
        {OUTRO, 0.12f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f},
    };

    // A minor: i, VI, III, VII, one chord per bar.
    constexpr int KEY = 9;
    // Semitone offsets of A, F, C and G from A; only the first chord is marked minor.
    static constexpr int ROOTS[4] = {0, 8, 3, 10};
    static constexpr int QUALITY_MINOR[4] = {1, 0, 0, 0};
    std::vector<std::vector<float>> pads, bassNotes;
    for (int c = 0; c < 4; ++c) {
        // 57 is A3, so the pads sit around the A below middle C.
        const int root = 57 + ROOTS[c];
        const int third = root + (QUALITY_MINOR[c] ? 3 : 4);
        pads.push_back(chordTone({root, third, root + 7}, {0.12f, 0.12f, 0.12f}, bar, rate));
        // KEY - 9 is 0, so the bass root is 33 + offset, two octaves below the pad root, plucked
        // for half a beat.
        bassNotes.push_back(pluck(33 + KEY - 9 + ROOTS[c], beat / 2.0, rate));
    }
    const std::vector<float> kickSound = kick(rate), clapSound = clap(rate), hatSound = tick(rate);

    int barIndex = 0;
    for (size_t s = 0; s < barsPerSection.size(); ++s) {
        const Recipe& r = RECIPES[s];
        const double sectionStart = barIndex * bar;
        // Section starts are exact seconds, not rounded to samples.
        song.sectionStarts.push_back(sectionStart);
        song.sectionTypes.push_back(r.type);
        for (int b = 0; b < barsPerSection[s]; ++b, ++barIndex) {
            const double barStart = barIndex * bar;
            // The chord follows the global bar count, so the progression runs on across section
            // boundaries instead of restarting.
            const int chord = barIndex % 4;
            mix(song.samples, pads[chord], sampleCount(barStart, rate), r.gain * r.pad);
            // Each beat gets a kick, beats 2 and 4 a clap, and the off-beat halfway through a hat
            // and a bass note, all scaled by the section gain.
            for (int q = 0; q < 4; ++q) {
                const double t = barStart + q * beat;
                mix(song.samples, kickSound, sampleCount(t, rate), r.gain * r.kick);
                if (q % 2 == 1) mix(song.samples, clapSound, sampleCount(t, rate), r.gain * r.clap);
                mix(song.samples, hatSound, sampleCount(t + beat / 2.0, rate), r.gain * r.hats * 0.5f);
                mix(song.samples, bassNotes[chord], sampleCount(t + beat / 2.0, rate), r.gain * r.bass * 0.5f);
            }
        }
        if (r.riser > 0.0f) {
            // Noise rising from nothing to full over the section.
            const double length = barsPerSection[s] * bar;
            // The seed differs per section, so two risers would not repeat the same noise.
            std::vector<float> riser = whiteNoise(length, rate, 0.25f, 99 + s);
            for (size_t i = 0; i < riser.size(); ++i)
                riser[i] *= static_cast<float>(i) / static_cast<float>(riser.size());
            mix(song.samples, riser, sampleCount(sectionStart, rate), r.gain * r.riser);
        }
    }
    // Trims the 0.5 s tail and leaves exactly totalBars bars of samples.
    song.samples.resize(sampleCount(totalBars * bar, rate));
    return song;
}

} // namespace synth
