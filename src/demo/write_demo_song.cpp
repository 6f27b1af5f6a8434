// Writes the demo song, the game's song when started without any: the structured
// song with the demo's section lengths as a mono 16-bit WAV file.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "demo/song_synth.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 1;
    }
    std::vector<float> samples = synth::structuredSong(synth::DEMO_RATE, synth::DEMO_SECTION_BARS).samples;

    // The drops reach past full scale: scale the song to a 0.9 peak rather than clip it.
    float peak = 0.0f;
    for (float v : samples) peak = std::max(peak, std::fabs(v));
    if (peak > 0.9f)
        for (float& v : samples) v *= 0.9f / peak;

    SF_INFO info{};
    info.samplerate = static_cast<int>(synth::DEMO_RATE);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    const auto count = static_cast<sf_count_t>(samples.size());
    const bool written = sf_writef_float(file, samples.data(), count) == count;
    if (sf_close(file) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
