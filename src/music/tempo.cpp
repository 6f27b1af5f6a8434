/*
 * Estimates tempo, beats, the downbeat phase and the key. tempoLags turns the 60 to 190 bpm range
 * into frame lags, and onsetAutocorrelation scores each lag on the envelope. beatPeriod picks and
 * refines the best lag, and trackBeats places beats along the envelope at that period.
 * firstDownbeatPhase reads the beats, while detectKey correlates a chroma vector with both
 * profiles at every rotation. The autocorrelation's size and indices follow the lags, so every
 * call must use the same hopSeconds.
 */
#include "music/tempo.h"

#include <algorithm>
#include <cmath>

#include "music/frame_features.h"

namespace {

// Krumhansl-Kessler probe-tone profiles, from the tonic upwards.
constexpr std::array<double, 12> MAJOR_PROFILE = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                  2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> MINOR_PROFILE = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                  2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

constexpr const char* NOTE_NAMES[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

} // namespace

TempoLags tempoLags(double hopSeconds) {
    TempoLags lags;
    // A lag in frames is 60 / (hop × bpm): with a 0.01 s hop, maxLag is 100 and minLag is 31.
    lags.maxLag = static_cast<int>(60.0 / (hopSeconds * 60.0));
    lags.minLag = static_cast<int>(60.0 / (hopSeconds * 190.0));
    return lags;
}

std::vector<double> onsetAutocorrelation(const std::vector<float>& env, TempoLags lags) {
    const long frames = static_cast<long>(env.size());
    // 2 maxLag + 3 lets beatPeriod read acf[2 × lag] for lags up to maxLag + 1.
    const long last = 2L * lags.maxLag + 3;
    std::vector<double> acf(static_cast<size_t>(last + 1), 0.0);
    // Scoring starts at minLag / 2 because beatPeriod also reads acf[lag / 2]. Lags past the
    // envelope's end stay 0.
    for (long lag = lags.minLag / 2; lag <= std::min(frames - 1, last); ++lag) {
        double sum = 0.0;
        for (long i = lag; i < frames; ++i) sum += env[i] * env[i - lag];
        // Dividing by the number of pairs keeps long lags from scoring low merely for having fewer
        // terms.
        acf[lag] = sum / static_cast<double>(frames - lag);
    }
    return acf;
}

float beatPeriod(const std::vector<double>& acf, TempoLags lags, double hopSeconds) {
    const int last = static_cast<int>(acf.size()) - 1;
    // The 120 bpm lag is returned only when no lag scores above -1, as when the lag range is empty
    // or every score is NaN.
    float period = 60.0f / (static_cast<float>(hopSeconds) * 120.0f);
    double best = -1.0;
    for (int lag = lags.minLag; lag <= lags.maxLag + 1; ++lag) {
        const double bpm = 60.0 / (hopSeconds * lag);
        const double octaves = std::log2(bpm / 115.0);
        // A Gaussian in octaves around 115 bpm with a spread of 0.9 octave (0.81 = 0.9²): 230 bpm,
        // one octave up, gets about 0.54.
        const double prior = std::exp(-0.5 * octaves * octaves / 0.81);
        // Adding half the score at double the lag and a quarter at half the lag favours lags whose
        // multiples also repeat.
        const double score = prior * (acf[lag] + 0.5 * acf[std::min(2 * lag, last)] + 0.25 * acf[lag / 2]);
        if (!(score > best)) continue;
        best = score;
        period = static_cast<float>(lag);
        // Refinement needs both neighbours, so it is skipped at the first lag and at maxLag + 1.
        if (lag > lags.minLag && lag <= lags.maxLag) {
            const double d = acf[lag - 1] - 2.0 * acf[lag] + acf[lag + 1];
            if (std::fabs(d) > 1e-12) {
                // The vertex of the parabola, kept within one lag of the peak: a nearly
                // flat neighbourhood would otherwise throw it anywhere, even below zero.
                const double offset = 0.5 * (acf[lag - 1] - acf[lag + 1]) / d;
                if (std::isfinite(offset)) period = static_cast<float>(lag + std::clamp(offset, -1.0, 1.0));
            }
        }
    }
    return period;
}

float periodBpm(float period, double hopSeconds) {
    // The inverse of the lag formula: 50 frames at a 0.01 s hop is 120 bpm.
    return static_cast<float>(60.0 / (hopSeconds * period));
}

// Each frame's score is its envelope value plus the best earlier score minus a penalty for the
// gap. A gap may run from half the period to twice it; back remembers the chosen predecessor.
std::vector<double> trackBeats(const std::vector<float>& env, float period, double hopSeconds) {
    const long frames = static_cast<long>(env.size());
    if (frames == 0) return {};
    const long longest = std::lround(2.0f * period);
    const long shortest = std::lround(period / 2.0f);

    // The penalty of a beat gap of d frames: 10 ln(d / P)^2, for d = shortest..longest.
    std::vector<double> penalty(static_cast<size_t>(std::max(longest + 1, 1L)), 0.0);
    for (long d = std::max(shortest, 1L); d <= longest; ++d) {
        // No penalty at exactly one period; a gap of twice the period costs 10 × ln(2)², about
        // 4.8.
        const float ratio = std::log(static_cast<float>(d) / period);
        penalty[d] = 10.0 * (static_cast<double>(ratio) * ratio);
    }

    std::vector<double> score(frames);
    std::vector<long> back(frames, -1);
    for (long i = 0; i < frames; ++i) {
        const long lo = std::max(i - longest, 0L);
        // The i - 1 bound keeps a frame from choosing itself when shortest rounds to 0.
        const long hi = std::min(i - shortest, i - 1);
        bool found = false;
        double bestValue = 0.0;
        long bestJ = -1;
        if (!(i - shortest < lo || i <= lo)) {
            for (long j = lo; j <= hi; ++j) {
                const double value = score[j] - penalty[i - j];
                if (!found || value > bestValue) {
                    found = true;
                    bestValue = value;
                    bestJ = j;
                }
            }
        }
        // A frame chains to a predecessor only when the best value is positive; otherwise it
        // starts a new chain with no predecessor.
        if (found && bestValue > 0.0) {
            score[i] = env[i] + bestValue;
            back[i] = bestJ;
        } else {
            score[i] = env[i];
        }
    }

    // The last beat is the best-scoring frame in the final period. The comparison is strict, so
    // the last frame is kept unless another frame scores higher.
    const long start = std::max(frames - 1 - static_cast<long>(std::floor(period)), 0L);
    long z = frames - 1;
    for (long j = start; j < frames; ++j)
        if (score[j] > score[z]) z = j;

    std::vector<double> beats;
    // Following the back links runs from the last beat to the first, hence the reverse.
    for (long k = z; k != -1; k = back[k]) beats.push_back(static_cast<double>(k) * hopSeconds);
    std::reverse(beats.begin(), beats.end());
    return beats;
}

int firstDownbeatPhase(const std::vector<double>& beats, const std::vector<FrameFeatures>& frames,
                       double hopSeconds) {
    if (beats.size() < 8 || frames.empty()) return 0;
    const long lastFrame = static_cast<long>(frames.size()) - 1;
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (size_t k = 0; k < beats.size(); ++k) {
        const long frame = std::min(frameAtTime(beats[k], hopSeconds), lastFrame);
        // Beat k adds to phase k mod 4: with 8 beats, phase 0 sums beats 0 and 4.
        sums[k % 4] += frames[frame].bass + frames[frame].onset;
    }
    int phase = 0;
    float best = -1.0f;
    for (int p = 0; p < 4; ++p) {
        // The comparison is strict, so the lowest phase wins a tie.
        if (sums[p] > best) {
            best = sums[p];
            phase = p;
        }
    }
    return phase;
}

double keyCorrelation(const std::array<double, 12>& chroma, const std::array<double, 12>& profile, int rotation) {
    double x[12];
    double meanX = 0.0, meanY = 0.0;
    for (int i = 0; i < 12; ++i) {
        // With rotation r, pitch class r lines up with the profile's tonic.
        x[i] = chroma[(rotation + i) % 12];
        meanX += x[i];
        meanY += profile[i];
    }
    meanX /= 12.0;
    meanY /= 12.0;
    double cross = 0.0, varX = 0.0, varY = 0.0;
    for (int i = 0; i < 12; ++i) {
        const double dx = x[i] - meanX, dy = profile[i] - meanY;
        cross += dx * dy;
        varX += dx * dx;
        varY += dy * dy;
    }
    // The 1e-12 term keeps a flat chroma, with zero variance, from dividing by zero.
    return cross / std::sqrt(varX * varY + 1e-12);
}

SongKey detectKey(const std::array<double, 12>& chroma) {
    SongKey key;
    // A correlation lies in -1..1, so starting at -2 lets the first candidate always win at first;
    // later ties keep the lower tonic and major before minor.
    double best = -2.0;
    for (int k = 0; k < 12; ++k) {
        for (bool minor : {false, true}) {
            const double r = keyCorrelation(chroma, minor ? MINOR_PROFILE : MAJOR_PROFILE, k);
            if (r > best) {
                best = r;
                key = {k, minor};
            }
        }
    }
    return key;
}

std::string keyName(int key, bool minor) {
    // The double modulo folds negative keys as well: -1 becomes 11, "B".
    return std::string(NOTE_NAMES[((key % 12) + 12) % 12]) + (minor ? " MINOR" : " MAJOR");
}
