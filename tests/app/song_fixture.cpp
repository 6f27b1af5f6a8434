/*
 * Builds synthetic songs for game tests. steadyAnalysis fills a SongAnalysis with constant
 * features, evenly spaced beats, and sections that stamp their energy onto a flat curve. trackWith
 * wraps such an analysis in a silent 48 kHz stereo Track, so the game can play it without
 * decoding.
 */
#include "song_fixture.h"

#include <cmath>

SongAnalysis steadyAnalysis(float bpm, double seconds, const std::vector<SectionSpec>& sections, float level) {
    constexpr double RATE = 48000.0;
    SongAnalysis a;
    // 512-sample hops at 48 kHz give 93.75 frames a second, so 60 s makes 5625 frames.
    a.hopSeconds = 512.0 / RATE;
    const size_t frames = static_cast<size_t>(seconds / a.hopSeconds);
    FrameFeatures f;
    for (float& band : f.bands) band = level;
    f.bass = f.mid = f.high = f.loud = level;
    a.frames.assign(frames, f);
    a.energy.assign(frames, 0.5f);
    // A bpm that is not positive or not finite gives no beats. Otherwise beats fall at multiples
    // of 60 / bpm below seconds: 120 bpm over 2 s gives 0, 0.5, 1.0 and 1.5.
    if (bpm > 0.0f && std::isfinite(bpm))
        for (double t = 0.0; t < seconds; t += 60.0 / bpm) a.beats.push_back(t);
    for (size_t i = 0; i < sections.size(); ++i) {
        Section s;
        s.start = sections[i].start;
        // Each section ends where the next starts, and the last ends at the song's length.
        s.end = i + 1 < sections.size() ? sections[i + 1].start : seconds;
        s.type = sections[i].type;
        s.energy = sections[i].energy;
        a.sections.push_back(s);
        // Overwrites the 0.5 baseline for frames from the section's start up to its end, never
        // past the last frame.
        for (size_t k = static_cast<size_t>(s.start / a.hopSeconds); k < frames && k * a.hopSeconds < s.end; ++k)
            a.energy[k] = s.energy;
        a.traits.sectionStarts.push_back(s.start);
    }
    a.traits.bpm = bpm;
    a.traits.duration = static_cast<float>(seconds);
    a.traits.hash = 0x5eed;
    return a;
}

std::shared_ptr<Track> trackWith(const SongAnalysis& analysis, double seconds, const char* title, const char* path) {
    auto track = std::make_shared<Track>();
    track->path = path;
    track->title = title;
    track->sampleRate = 48000;
    // Two zero samples per frame for stereo: 60 s gives 5,760,000 floats.
    track->samples.assign(2 * static_cast<size_t>(seconds * 48000.0), 0.0f);
    track->analysis = analysis;
    return track;
}
