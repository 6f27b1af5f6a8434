/*
 * Turns a song's mono samples into per-frame measures and then into 0..1 features. Each
 * 2048-sample frame, stepped by 512 samples, is Hann-windowed and transformed with one shared
 * FftPlan, giving loudness, spectral flux, centroid and 16 band levels. A separate task sums a
 * 12-class pitch profile over 16384-sample windows. measureFrames cuts the frames into contiguous
 * ranges, one per spectral task, and each task writes only its own frames and its own band
 * accumulator; after all tasks join, a stored exception is rethrown and the accumulators are
 * summed. normaliseFrames then scales each measure between percentiles and derives onset, bass,
 * mid and high from the scaled values.
 */
#include "music/frame_features.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <exception>
#include <thread>
#include <utility>

#include "music/fft.h"
#include "music/series.h"

namespace {

// 1024 bins; bin 0, the DC term, is skipped everywhere below.
constexpr size_t SPECTRUM_BINS = ANALYSIS_FRAME / 2;  // bins 1..1023 are used
// At 44100 Hz, bin 768 lies near 768 * 44100 / 2048, about 16.5 kHz.
constexpr size_t FLUX_BINS = 768;                     // bins 1..767 feed the flux

using ComplexBuffer = std::vector<std::complex<float>>;

// Read-only inputs shared by the spectral workers.
struct SpectralInput {
    const std::vector<float>& mono;
    const std::vector<float>& window;
    const std::array<int, BAND_COUNT + 1>& edges;
    const FftPlan& fft;
    unsigned int sampleRate;
};

// Windows frame c into buf and transforms it.
void transformFrame(const SpectralInput& in, size_t c, ComplexBuffer& buf) {
    // Frame c starts at sample 512 * c; for c below frameCount(mono.size()), all 2048 samples lie
    // inside mono.
    const float* x = in.mono.data() + ANALYSIS_HOP * c;
    for (size_t i = 0; i < ANALYSIS_FRAME; ++i) buf[i] = {x[i] * in.window[i], 0.0f};
    in.fft.transform(buf);
}

// The magnitude is divided by 1024, half the frame length.
float magnitude(const std::complex<float>& v) { return std::hypot(v.real(), v.imag()) / 1024.0f; }

// m = 0 maps to 0 and the result is never negative; m = 0.001 gives log 2, about 0.69.
float logMagnitude(float m) { return std::log(1.0f + 1000.0f * m); }

// Measures frames first..last-1 into out's entries of those frames and into its own
// accumulator. The flux of the first frame compares with the frame before the range,
// so the results do not depend on where the ranges are cut.
void spectralWorker(const SpectralInput& in, size_t first, size_t last, FrameMeasures& out,
                    std::array<double, BAND_COUNT>& accumulator) {
    if (first >= last) return;
    ComplexBuffer buf(ANALYSIS_FRAME);
    std::vector<float> logSpectrum(SPECTRUM_BINS, 0.0f);
    std::vector<float> previous(SPECTRUM_BINS, 0.0f);
    // For frame 0, previous stays all zeros, so that frame's flux sums its whole log spectrum
    // below bin 768.
    if (first > 0) {
        transformFrame(in, first - 1, buf);
        for (size_t k = 1; k < SPECTRUM_BINS; ++k) previous[k] = logMagnitude(magnitude(buf[k]));
    }
    const double binHz = static_cast<double>(in.sampleRate) / static_cast<double>(ANALYSIS_FRAME);

    for (size_t c = first; c < last; ++c) {
        transformFrame(in, c, buf);

        const float* x = in.mono.data() + ANALYSIS_HOP * c;
        double squares = 0.0;
        for (size_t i = 0; i < ANALYSIS_FRAME; ++i) squares += x[i] * x[i];
        const float meanSquare = static_cast<float>(squares / static_cast<double>(ANALYSIS_FRAME));
        // The 1e-9 floor keeps the logarithm finite: an all-zero frame gives -90 dB.
        out.loudnessDb[c] = 10.0f * std::log10(meanSquare + 1e-9f);

        double flux = 0.0, weighted = 0.0, total = 0.0;
        for (size_t k = 1; k < SPECTRUM_BINS; ++k) {
            const float m = magnitude(buf[k]);
            logSpectrum[k] = logMagnitude(m);
            // Only rises in level count toward the flux; falls add nothing.
            if (k < FLUX_BINS) flux += std::max(logSpectrum[k] - previous[k], 0.0f);
            weighted += static_cast<double>(k) * binHz * m;
            total += m;
        }
        out.spectralFlux[c] = static_cast<float>(flux);
        // A near-empty spectrum gets centroid 0 instead of a division by almost nothing.
        out.centroidHz[c] = total > 1e-9 ? static_cast<float>(weighted / total) : 0.0f;

        for (int b = 0; b < BAND_COUNT; ++b) {
            double power = 0.0;
            // Band b covers bins edges[b] to edges[b+1]-1, and bandEdges keeps the edges strictly
            // increasing, so the divisor below is at least 1.
            for (int k = in.edges[b]; k < in.edges[b + 1]; ++k) {
                const double re = buf[k].real(), im = buf[k].imag();
                power += re * re + im * im;
            }
            const double meanPower = power / static_cast<double>(in.edges[b + 1] - in.edges[b]);
            accumulator[b] += meanPower;
            out.bandDb[c * BAND_COUNT + b] = 10.0f * std::log10(static_cast<float>(meanPower) + 1e-10f);
        }
        // The swap makes this frame's log spectrum the next frame's `previous`; the old buffer is
        // fully rewritten for bins 1 and up on the next pass.
        std::swap(logSpectrum, previous);
    }
}

// One FFT bin's share in the pitch-class profile.
struct ChromaBin {
    int bin;
    int pitchClass;
    double weight;
};

// The song's pitch-class profile: per half-second window the bins from 90 Hz to
// 3 kHz, each weighted by its distance to the nearest semitone, normalised per
// window and summed.
void keyChromaWorker(const std::vector<float>& mono, unsigned int sampleRate, std::array<double, 12>& chroma) {
    const size_t n = mono.size();
    // A song no longer than one window leaves chroma untouched.
    if (n <= KEY_WINDOW) return;

    std::vector<ChromaBin> bins;
    for (int k = 1; k < static_cast<int>(KEY_WINDOW / 2); ++k) {
        const double f = static_cast<double>(sampleRate) * k / static_cast<double>(KEY_WINDOW);
        if (f < 90.0 || f > 3000.0) continue;
        // This is the MIDI note number: 440 Hz gives 69, whose class 69 % 12 = 9 is A, so class 0
        // is C.
        const double pitch = 12.0 * std::log2(f / 440.0) + 69.0;
        const double nearest = std::round(pitch);
        const double offset = pitch - nearest;
        const int pitchClass = ((static_cast<int>(nearest) % 12) + 12) % 12;
        // A bin on a semitone weighs 1; a bin half a semitone off weighs exp(-3.125), about 0.044.
        bins.push_back({k, pitchClass, std::exp(-(offset * offset) / 0.08)});
    }

    const std::vector<float> window = hannWindow(KEY_WINDOW);
    const FftPlan fft(KEY_WINDOW);
    // The hop is half a second: 22050 samples at 44100 Hz.
    const size_t hop = static_cast<size_t>(std::floor(sampleRate * 0.5));
    ComplexBuffer buf(KEY_WINDOW);
    // A window is used only if it ends before the last sample, so one ending exactly at n is left
    // out.
    for (size_t start = 0; start + KEY_WINDOW < n; start += hop) {
        const float* x = mono.data() + start;
        for (size_t i = 0; i < KEY_WINDOW; ++i) buf[i] = {x[i] * window[i], 0.0f};
        fft.transform(buf);

        std::array<double, 12> windowChroma{};
        for (const ChromaBin& b : bins)
            windowChroma[b.pitchClass] += std::hypot(buf[b.bin].real(), buf[b.bin].imag()) * b.weight;
        double total = 0.0;
        for (double v : windowChroma) total += v;
        // Each window with energy adds a profile summing to 1, so loud and quiet passages count
        // alike; silent windows add nothing.
        if (total > 1e-9)
            for (int c = 0; c < 12; ++c) chroma[c] += windowChroma[c] / total;
    }
}

// Starts work on a thread of its own, or runs it here when no thread can be had.
// An exception the work throws (running out of memory) is kept in `failure`:
// nothing may leave a thread, and the caller rethrows it once all have joined.
template <class Work>
void startOrRun(std::vector<std::thread>& threads, bool useThreads, std::exception_ptr& failure, Work work) {
    // The work is copied into the lambda, while `failure` is captured by reference, so its slot
    // must outlive the thread; measureFrames joins every thread before its vector goes away.
    auto guarded = [&failure, work] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    if (useThreads) {
        try {
            // A thread that cannot start throws std::system_error, and a failed allocation throws
            // std::bad_alloc; both are caught below, and the work then runs on the calling thread.
            threads.emplace_back(guarded);
            return;
        } catch (const std::exception&) {  // no thread, or no memory for its start
        }
    }
    guarded();
}

// Level (dB) to 0..1 between the q-low and q-high percentiles, the spread at least 1 dB.
struct LevelScale {
    float lo, hi;
    LevelScale(const std::vector<float>& db, float qLow, float qHigh)
        : lo(quantile(db, qLow)), hi(quantile(db, qHigh)) {
        // An all-equal column gives lo == hi; hi is moved to lo + 1 dB, and every value then maps
        // to 0.
        if (hi - lo < 1.0f) hi = lo + 1.0f;
    }
    float operator()(float db) const { return std::min(std::max((db - lo) / (hi - lo), 0.0f), 1.0f); }
};

} // namespace

size_t frameCount(size_t sampleCount) {
    if (sampleCount < ANALYSIS_FRAME) return 0;
    // 2048 samples give 1 frame; 4608 samples give (4608 - 2048) / 512 + 1 = 6.
    return (sampleCount - ANALYSIS_FRAME) / ANALYSIS_HOP + 1;
}

long frameAtTime(double seconds, double hopSeconds) {
    // For example, 0.3 / 0.1 evaluates to 2.9999999999999996; the 1e-6 lifts it back to frame 3.
    const double frame = std::floor(seconds / hopSeconds + 1e-6);
    return frame > 0.0 ? static_cast<long>(frame) : 0;
}

std::vector<float> hannWindow(size_t length) {
    std::vector<float> w(length);
    const float twoPi = 2.0f * static_cast<float>(M_PI);
    // Length 1 uses denominator 1, giving the single value 0.
    const float denominator = static_cast<float>(length > 1 ? length - 1 : 1);
    for (size_t i = 0; i < length; ++i)
        w[i] = 0.5f - 0.5f * std::cos(twoPi * static_cast<float>(i) / denominator);
    return w;
}

std::array<int, BAND_COUNT + 1> bandEdges(unsigned int sampleRate) {
    std::array<int, BAND_COUNT + 1> edges{};
    const int top = static_cast<int>(ANALYSIS_FRAME / 2);
    for (int i = 0; i <= BAND_COUNT; ++i) {
        // Edge i lies at 30 Hz times (16000/30)^(i/16), a ratio of about 1.48 between neighbours.
        const double f = 30.0 * std::pow(16000.0 / 30.0, i / static_cast<double>(BAND_COUNT));
        const float scaled = static_cast<float>(f * static_cast<double>(ANALYSIS_FRAME));
        // At 44100 Hz, 30 Hz gives bin 1 (1.39 rounded) and 16 kHz gives bin 743.
        const long bin = std::lround(scaled / static_cast<float>(sampleRate));
        edges[i] = static_cast<int>(std::clamp(bin, 1L, static_cast<long>(top)));
    }
    for (int i = 1; i <= BAND_COUNT; ++i)
        if (edges[i] <= edges[i - 1]) edges[i] = edges[i - 1] + 1;
    return edges;
}

FrameMeasures measureFrames(const std::vector<float>& mono, unsigned int sampleRate, WorkerPlan plan) {
    FrameMeasures out;
    const size_t frames = frameCount(mono.size());
    out.frameCount = frames;
    out.bandDb.assign(frames * BAND_COUNT, 0.0f);
    out.loudnessDb.assign(frames, 0.0f);
    out.spectralFlux.assign(frames, 0.0f);
    out.centroidHz.assign(frames, 0.0f);

    const std::vector<float> window = hannWindow(ANALYSIS_FRAME);
    const std::array<int, BAND_COUNT + 1> edges = bandEdges(sampleRate);
    const FftPlan frameFft(ANALYSIS_FRAME);
    const SpectralInput input{mono, window, edges, frameFft, sampleRate};

    // A plan with zero or negative frameWorkers still gets one spectral task.
    const size_t workers = static_cast<size_t>(std::max(plan.frameWorkers, 1));
    std::vector<std::array<double, BAND_COUNT>> accumulators(workers, std::array<double, BAND_COUNT>{});
    std::vector<std::thread> threads;
    threads.reserve(workers + 1);
    // Slot `workers` belongs to the chroma task; each task has its own slot, so no two threads
    // write the same exception_ptr.
    std::vector<std::exception_ptr> failures(workers + 1);

    startOrRun(threads, plan.threads, failures[workers],
               [&mono, sampleRate, &out] { keyChromaWorker(mono, sampleRate, out.chroma); });
    for (size_t i = 0; i < workers; ++i) {
        // The ranges tile the frames without gaps: 10 frames over 3 tasks give 0-3, 3-6 and 6-10.
        const size_t first = i * frames / workers;
        const size_t last = (i + 1) * frames / workers;
        std::array<double, BAND_COUNT>& accumulator = accumulators[i];
        startOrRun(threads, plan.threads, failures[i], [&input, first, last, &out, &accumulator] {
            spectralWorker(input, first, last, out, accumulator);
        });
    }
    // All threads are joined before any rethrow, because the tasks hold references to locals of
    // this function.
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);

    // The sum runs in task order after the join.
    for (const auto& accumulator : accumulators)
        for (int b = 0; b < BAND_COUNT; ++b) out.bandPower[b] += accumulator[b];
    return out;
}

NormalisedFrames normaliseFrames(const FrameMeasures& m, double hopSeconds) {
    const size_t frames = m.frameCount;
    NormalisedFrames out;
    out.frames.resize(frames);

    std::vector<float> column(frames);
    for (int b = 0; b < BAND_COUNT; ++b) {
        for (size_t c = 0; c < frames; ++c) column[c] = m.bandDb[c * BAND_COUNT + b];
        const LevelScale scale(column, 0.05f, 0.985f);
        for (size_t c = 0; c < frames; ++c) out.frames[c].bands[b] = scale(column[c]);
    }

    const LevelScale loudness(m.loudnessDb, 0.05f, 0.99f);
    for (size_t c = 0; c < frames; ++c) out.frames[c].loud = loudness(m.loudnessDb[c]);

    // Onset: the flux above its quarter-second local mean, scaled by a high percentile.
    const std::vector<float> localMean =
        movingAverage(m.spectralFlux, static_cast<int>(std::floor(0.25 / hopSeconds)));
    // The local-mean window is floor(0.25 / hopSeconds) frames: 21 frames at 512 / 44100 s per
    // hop.
    std::vector<float> raw(frames);
    for (size_t c = 0; c < frames; ++c) raw[c] = std::max(m.spectralFlux[c] - localMean[c], 0.0f);
    // The 1e-6 keeps the division finite when the percentile is 0; values above the percentile
    // give envelope values over 1.
    const float norm = quantile(raw, 0.985f) + 1e-6f;
    out.onsetEnvelope.resize(frames);
    for (size_t c = 0; c < frames; ++c) {
        out.onsetEnvelope[c] = raw[c] / norm;
        // Only the per-frame onset is clipped to 1; onsetEnvelope keeps the unclipped value.
        out.frames[c].onset = std::min(out.onsetEnvelope[c], 1.0f);
    }

    for (FrameFeatures& f : out.frames) {
        const float* v = f.bands;
        // Bands 0-3 are averaged as bass, 4-9 as mid and 10-15 as high, each a mean of 0..1
        // values.
        f.bass = 0.25f * (v[0] + v[1] + v[2] + v[3]);
        f.mid = (v[4] + v[5] + v[6] + v[7] + v[8] + v[9]) / 6.0f;
        f.high = (v[10] + v[11] + v[12] + v[13] + v[14] + v[15]) / 6.0f;
    }
    return out;
}
