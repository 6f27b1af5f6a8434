// What the scene generator is told of a song. The default values are the
// neutral traits that stand for "no song loaded".
#pragma once

#include <cstdint>
#include <vector>

struct SongTraits {
    float bpm = 120.0f;
    double middleBeatTime = 0.0;  // time of the beat at index count / 2
    int key = 0;                  // tonic pitch class, 0 = C .. 11 = B
    bool minor = false;
    float bright = 0.5f;
    float bass = 0.5f;
    float air = 0.5f;
    float dyn = 0.5f;
    float dens = 0.5f;
    float duration = 0.0f;        // seconds
    uint64_t hash = 0;            // 0: no song
    std::vector<double> sectionStarts;
};
