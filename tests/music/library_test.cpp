/*
 * Tests for the music library's loading and song dealing. loadTrack is checked on several points:
 * it trims silence down to a 50 ms margin, folds mono and extra channels into interleaved stereo,
 * resamples to the requested rate, decodes MP3, prints a summary, and explains on stderr why a
 * file gave no track. Other tests check that Library::buildSongList gathers supported files from
 * arguments and folders, and that takeNext deals songs in order or shuffled. The rest cover
 * background loading through prefetch, pending and takeReady. The helpers build interleaved stereo
 * samples, write them into a TempFolder with writeSoundFile, and capture stdout or stderr to
 * compare the "[library]" messages.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>

#include "music/library.h"
#include "sound_files.h"
#include "video_site_sandbox.h"

namespace fs = std::filesystem;

namespace {

// Plain 16-bit PCM WAV, the format most tests write; 16-bit steps are what make exact sample
// comparisons possible.
constexpr int WAV16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// Stereo frames of a tone that never comes near zero (so every frame is "sound").
std::vector<float> tone(size_t frames, int rate) {
    // Interleaved stereo: frame i is left at 2i and right at 2i+1, so the vector holds two floats
    // per frame.
    std::vector<float> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        // The sine of amplitude 0.2 around 0.3 stays between 0.1 and 0.5, and the right channel
        // mirrors it between -0.5 and -0.1. Averaged over whole cycles (about 218 frames at 48
        // kHz), the sides give the 0.3 and -0.3 that expectTone checks.
        const float v = 0.3f + 0.2f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * i / rate));
        samples[2 * i] = v;
        samples[2 * i + 1] = -v;
    }
    return samples;
}

// Exact zeros on both channels, which loadTrack counts as silence to trim.
std::vector<float> silentFrames(size_t frames) { return std::vector<float>(frames * 2, 0.0f); }

std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Tracks are interleaved stereo whatever the file had, so frames are half the sample count.
size_t frameCount(const Track& track) { return track.samples.size() / 2; }

// loadTrack with its summary kept off the test output.
std::shared_ptr<Track> loadSilently(const fs::path& path, uint32_t rate) {
    // The captured text is thrown away; only the track matters to callers.
    testing::internal::CaptureStdout();
    auto track = loadTrack(path.string(), rate);
    testing::internal::GetCapturedStdout();
    return track;
}

// The tone survives decoding: over frames [from, to) it averages 0.3 on the
// left and -0.3 on the right.
void expectTone(const Track& track, size_t from, size_t to, double tolerance) {
    double left = 0, right = 0;
    for (size_t i = from; i < to; ++i) {
        left += track.samples[2 * i];
        right += track.samples[2 * i + 1];
    }
    // The range must be non-empty. The tolerance absorbs partial cycles at the range ends and
    // resampling or codec error.
    EXPECT_NEAR(left / (to - from), 0.3, tolerance);
    EXPECT_NEAR(right / (to - from), -0.3, tolerance);
}

} // namespace

// 2 s of silence, 1 s of tone and 1 s of silence at 48 kHz. The expected result is 2400 + 48000 +
// 2400 = 52800 frames, trimming 2 − 0.05 = 1.95 s at the start and 1 − 0.05 = 0.95 s at the end.
TEST(LoadTrack, TrimsLongSilenceKeeping50Milliseconds) {
    TempFolder tmp;
    const int rate = 48000;
    const auto path = tmp / "trim.wav";
    ASSERT_TRUE(writeSoundFile(path, joined({silentFrames(2 * rate), tone(rate, rate), silentFrames(rate)}), 2,
                               rate, WAV16));
    testing::internal::CaptureStdout();
    auto track = loadTrack(path.string(), rate);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(track);
    EXPECT_EQ(frameCount(*track), size_t(rate / 20 + rate + rate / 20));
    EXPECT_NE(out.find("[library] trimmed 1.95 s of silence at the start, 0.95 s at the end\n"), std::string::npos)
        << out;
    // The kept sound starts 50 ms in.
    EXPECT_EQ(track->samples[2 * (rate / 20 - 1)], 0.0f);
    // Frame 2399 is the last of the kept 50 ms of silence and frame 2400 is the first tone frame.
    EXPECT_NE(track->samples[2 * (rate / 20)], 0.0f);
}

TEST(LoadTrack, ShortMarginsAreKeptSilently) {
    TempFolder tmp;
    const int rate = 48000;
    // 40 ms is 1920 frames, less than the 2400-frame margin, so nothing is cut and no "trimmed"
    // line is printed.
    const size_t margin = rate * 40 / 1000;
    const auto path = tmp / "margins.wav";
    const auto written = joined({silentFrames(margin), tone(rate, rate), silentFrames(margin)});
    ASSERT_TRUE(writeSoundFile(path, written, 2, rate, WAV16));
    testing::internal::CaptureStdout();
    auto track = loadTrack(path.string(), rate);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->samples.size(), written.size());
    EXPECT_EQ(out.find("trimmed"), std::string::npos) << out;
}

TEST(LoadTrack, SilentSongKeepsItsLast50Milliseconds) {
    TempFolder tmp;
    const auto path = tmp / "silent.wav";
    ASSERT_TRUE(writeSoundFile(path, silentFrames(48000), 2, 48000, WAV16));
    testing::internal::CaptureStdout();
    auto track = loadTrack(path.string(), 48000);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(track);
    // Of 48000 silent frames, only 2400 (50 ms) remain. The message counts all 0.95 s of the cut
    // at the start and 0.00 s at the end.
    EXPECT_EQ(frameCount(*track), 2400u);
    EXPECT_NE(out.find("[library] trimmed 0.95 s of silence at the start, 0.00 s at the end\n"), std::string::npos)
        << out;
}

TEST(LoadTrack, MonoGoesToBothChannelsUnchanged) {
    TempFolder tmp;
    const int rate = 48000;
    std::vector<float> mono(rate / 2);
    // Each value is rounded to a multiple of 1/32768 so that 16-bit PCM stores it exactly, which
    // lets the loop below compare with ASSERT_EQ.
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = std::round(0.25f * std::sin(i * 0.01f) * 32768.0f) / 32768.0f;
    mono[0] = 0.5f;  // keep the start from being trimmed
    mono.back() = 0.5f;
    const auto path = tmp / "mono.wav";
    ASSERT_TRUE(writeSoundFile(path, mono, 1, rate, WAV16));
    auto track = loadSilently(path, rate);
    ASSERT_TRUE(track);
    ASSERT_EQ(frameCount(*track), mono.size());
    for (size_t i = 0; i < mono.size(); ++i) {
        ASSERT_EQ(track->samples[2 * i], mono[i]) << i;  // 48 kHz PCM decodes bit for bit
        ASSERT_EQ(track->samples[2 * i + 1], mono[i]) << i;
    }
    // The title is the file name without folder or extension.
    EXPECT_EQ(track->title, "mono");
    EXPECT_EQ(track->path, path.string());
    EXPECT_EQ(track->sampleRate, 48000u);
}

TEST(LoadTrack, MoreChannelsShareTheExtrasBetweenBothSides) {
    TempFolder tmp;
    const size_t frames = 4800;
    std::vector<float> three;
    // Each frame has channels 0.25, 0.5 and 0.125. The third is averaged into both sides: left
    // (0.25+0.125)/2 = 0.1875, right (0.5+0.125)/2 = 0.3125.
    for (size_t i = 0; i < frames; ++i) three.insert(three.end(), {0.25f, 0.5f, 0.125f});
    const auto path = tmp / "three.wav";
    // Float WAV keeps these values exact, so the expected halves compare with EXPECT_EQ.
    ASSERT_TRUE(writeSoundFile(path, three, 3, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    auto track = loadSilently(path, 48000);
    ASSERT_TRUE(track);
    ASSERT_EQ(frameCount(*track), frames);
    // Sample 100 is the left of frame 50, and 101 its right.
    EXPECT_EQ(track->samples[100], (0.25f + 0.125f) / 2);
    EXPECT_EQ(track->samples[101], (0.5f + 0.125f) / 2);
}

TEST(LoadTrack, ResamplesA44kFlacTo48k) {
    TempFolder tmp;
    // 66150 frames, 1.5 s at 44.1 kHz, which should become round(66150 × 48000 / 44100) = 72000
    // frames, give or take one.
    const size_t n = 44100 * 3 / 2;
    const auto path = tmp / "rate.flac";
    ASSERT_TRUE(writeSoundFile(path, tone(n, 44100), 2, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    auto track = loadSilently(path, 48000);
    ASSERT_TRUE(track);
    const double expected = std::round(n * 48000.0 / 44100.0);
    EXPECT_NEAR(static_cast<double>(frameCount(*track)), expected, 1.0);
    // Frames 24000 to 48000 are the middle second at 48 kHz, away from the resampler's start and
    // end.
    expectTone(*track, 24000, 48000, 0.01);
}

TEST(LoadTrack, DecodesMp3) {
    TempFolder tmp;
    const auto path = tmp / "song.mp3";
    // MP3 encoding pads and delays the audio, so the length may be off by 5% (±2400 frames), and
    // the lossy tone gets a wider tolerance.
    ASSERT_TRUE(writeSoundFile(path, tone(44100, 44100), 2, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));
    auto track = loadSilently(path, 48000);
    ASSERT_TRUE(track);
    EXPECT_NEAR(static_cast<double>(frameCount(*track)), 48000.0, 48000.0 * 0.05);
    expectTone(*track, 12000, 36000, 0.02);
}

// Bytes this process has read so far; -1 where the system does not say.
long long bytesReadSoFar() {
    // Linux lists this process's I/O counters as "key: value" pairs; rchar counts the bytes read
    // through read calls.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    // The loop stops at the first failed extraction, so a missing file or an absent rchar line
    // gives -1.
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// A file that holds no audio the game takes cannot be decoded; one that
// cannot be read (gone since it was listed, a folder named like a song, a
// file this user may not read, one whose read fails) says the system's
// reason, from the decoder's own open and read. Either is read
// about once to tell: 64 MB of zeros named like a song are not read whole
// again to find why they did not decode.
TEST(LoadTrack, FilesThatGiveNoTrackSayWhy) {
    TempFolder tmp;
    writeTextFile(tmp / "text.mp3", "this is not audio at all, only some words in a file\n");
    writeTextFile(tmp / "zeros.wav", "");
    // 64 << 20 bytes is 64 MiB of zeros, large enough that reading it twice would break the byte
    // limit below.
    fs::resize_file(tmp / "zeros.wav", 64 << 20);
    // This process's memory, whose first page is mapped by nobody: a read
    // there fails with EIO.
    fs::create_symlink("/proc/self/mem", tmp / "memory.wav");
    // A format libsndfile knows but the game does not take.
    ASSERT_TRUE(writeSoundFile(tmp / "aiff.wav", tone(4800, 48000), 2, 48000, SF_FORMAT_AIFF | SF_FORMAT_PCM_16));
    fs::create_directory(tmp / "folder.mp3");
    ASSERT_TRUE(writeSoundFile(tmp / "locked.wav", tone(4800, 48000), 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    // No permission bits at all, so opening it fails with EACCES for any user but root.
    fs::permissions(tmp / "locked.wav", fs::perms::none);
    const struct {
        const char* name;
        int error;  // the system's reason, 0 for a file that reads
    } cases[] = {{"text.mp3", 0},        {"aiff.wav", 0},       {"zeros.wav", 0},     {"missing.flac", ENOENT},
                 {"folder.mp3", EISDIR}, {"locked.wav", EACCES}, {"memory.wav", EIO}};
    for (const auto& c : cases) {
        // Root reads any file.
        if (c.error == EACCES && geteuid() == 0) continue;
        const std::string path = (tmp / c.name).string();
        testing::internal::CaptureStderr();
        // rchar is sampled around the single loadTrack call, so the difference is roughly what
        // that call read.
        const long long before = bytesReadSoFar();
        auto track = loadTrack(path, 48000);
        const long long read = bytesReadSoFar() - before;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(track) << c.name;
        std::error_code none;
        // Anything but a regular file counts as size 0, leaving a 1 MiB allowance. The error_code
        // overload keeps missing.flac from throwing.
        const auto size = fs::is_regular_file(path, none) ? fs::file_size(path) : 0;
        // Without /proc the count is -1 and the read limit is not checked. For zeros.wav the limit
        // is 64 + 16 + 1 = 81 MiB, less than two full reads.
        if (before >= 0) {
            EXPECT_LE(read, (long long)(size + size / 4 + (1 << 20))) << c.name;
        }
        // Files that open and read give "cannot decode"; the others give "cannot read" followed by
        // strerror of the expected errno.
        EXPECT_EQ(err, c.error == 0 ? "[library] cannot decode " + path + "\n"
                                    : "[library] cannot read " + path + ": " + std::strerror(c.error) + "\n");
    }
}

TEST(LoadTrack, PrintsTheSummary) {
    TempFolder tmp;
    const auto path = tmp / "Summary Song.wav";
    ASSERT_TRUE(writeSoundFile(path, tone(48000 * 2, 48000), 2, 48000, WAV16));
    testing::internal::CaptureStdout();
    auto track = loadTrack(path.string(), 48000);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(track);
    // The summary has two lines: the title with decode and total times, then tempo, key, five
    // measures with two decimals, the section count and a 16-digit hex hash.
    const std::regex summary(
        "\\[library\\] Summary Song  \\(decode [0-9]+ ms, total [0-9]+ ms\\)\n"
        "  bpm [0-9]+\\.[0-9]  key [A-G][#b]? (MAJOR|MINOR)  bright [0-9]\\.[0-9]{2}  bass [0-9]\\.[0-9]{2}  "
        "air [0-9]\\.[0-9]{2}  dyn [0-9]\\.[0-9]{2}  dens [0-9]\\.[0-9]{2}  sections [0-9]+  hash [0-9a-f]{16}\n");
    EXPECT_TRUE(std::regex_match(out, summary)) << out;
}

// Arguments keep their order, and a folder is searched recursively with its files sorted by path.
// Non-audio files are skipped and the symlinked folder is not entered.
TEST(SongList, FilesAndFoldersInOrderWithoutDuplicates) {
    TempFolder tmp;
    const auto first = tmp / "first.mp3";
    writeTextFile(first, "x");
    fs::create_directories(tmp / "folder" / "sub");
    writeTextFile(tmp / "folder" / "Zebra.FLAC", "x");
    writeTextFile(tmp / "folder" / "sub" / "a.wav", "x");
    writeTextFile(tmp / "folder" / "notes.txt", "x");
    fs::create_directory_symlink(tmp / "folder" / "sub", tmp / "folder" / "link");  // not followed

    Library library;
    // first.mp3 is given twice but appears once, at its first position.
    library.buildSongList({first.string(), (tmp / "folder").string(), first.string()});
    const std::vector<std::string> expected = {
        first.string(),
        (tmp / "folder" / "Zebra.FLAC").string(),  // 'Z' sorts before 's'
        (tmp / "folder" / "sub" / "a.wav").string(),
    };
    EXPECT_EQ(library.entries, expected);
}

TEST(SongList, OtherArgumentsAddNothing) {
    VideoSiteSandbox sandbox(false);  // the address finds no yt-dlp, and no cache but its own
    TempFolder tmp;
    writeTextFile(tmp / "clip.mp4", "x");
    writeTextFile(tmp / "sound.ogg", "x");
    fs::create_directories(tmp / "folder.wav");
    Library library;
    // None of these is a supported audio file that exists: wrong extensions, a missing file, a
    // folder with an audio extension, and two addresses that resolve to nothing here.
    library.buildSongList({(tmp / "clip.mp4").string(), (tmp / "sound.ogg").string(), (tmp / "missing.wav").string(),
                           (tmp / "folder.wav").string(), "ytdl:not valid!", "https://example.com/watch?v=abc"});
    EXPECT_TRUE(library.entries.empty());
}

TEST(SongList, SupportedExtensions) {
    EXPECT_TRUE(isSupportedAudioFile("a/b.mp3"));
    // Extensions match without regard to case.
    EXPECT_TRUE(isSupportedAudioFile("song.Mp3"));
    EXPECT_TRUE(isSupportedAudioFile("song.WAV"));
    EXPECT_TRUE(isSupportedAudioFile("x.flac"));
    EXPECT_FALSE(isSupportedAudioFile("video.mp4"));
    EXPECT_FALSE(isSupportedAudioFile("sound.ogg"));
    // A bare "mp3" has no extension, so it is rejected.
    EXPECT_FALSE(isSupportedAudioFile("mp3"));
}

TEST(Deck, InOrderCyclesThroughTheList) {
    Library library;
    library.entries = {"a.wav", "b.wav", "c.wav"};
    std::vector<std::string> taken;
    // In order, the argument has no effect on the result: entries repeat a, b, c from the start
    // once the list runs out.
    for (int i = 0; i < 7; ++i) taken.push_back(library.takeNext(i));
    EXPECT_EQ(taken, (std::vector<std::string>{"a.wav", "b.wav", "c.wav", "a.wav", "b.wav", "c.wav", "a.wav"}));
    // An empty library deals the empty string.
    EXPECT_EQ(Library().takeNext(1), "");
}

TEST(Deck, ShuffleOrderForASeed) {
    Library library;
    library.shuffle = true;
    library.entries = {"0.wav", "1.wav", "2.wav", "3.wav", "4.wav"};
    // Worked out by hand from the chained SplitMix64 generator: seed 42 shuffles
    // the deck to 3 0 4 2 1 (taken from the back); seed 2 gives 1 0 4 2 3, whose
    // next song is the one just played, so it is swapped with the first.
    std::vector<std::string> taken;
    // Five takes empty a deck of five, so the second loop starts a new pass shuffled with seed 2.
    for (int i = 0; i < 5; ++i) taken.push_back(library.takeNext(42));
    for (int i = 0; i < 5; ++i) taken.push_back(library.takeNext(2));
    EXPECT_EQ(taken, (std::vector<std::string>{"1.wav", "2.wav", "4.wav", "0.wav", "3.wav",  //
                                               "1.wav", "0.wav", "4.wav", "2.wav", "3.wav"}));
}

// For lists longer than one, consecutive songs differ on every take, including where one pass ends
// and the next begins. A single song can only repeat.
TEST(Deck, ShuffleNeverRepeatsASongAcrossPasses) {
    for (size_t n : {1u, 2u, 3u, 7u}) {
        Library library;
        library.shuffle = true;
        for (size_t i = 0; i < n; ++i) library.entries.push_back(std::to_string(i) + ".wav");
        std::string last = library.takeNext(0);
        for (uint64_t seed = 1; seed < 200; ++seed) {
            std::string next = library.takeNext(seed);
            if (n > 1) ASSERT_NE(next, last) << n << " " << seed;
            else ASSERT_EQ(next, last);
            last = next;
        }
    }
}

TEST(Deck, ShufflePrefersSongsThatNeedNoDownload) {
    // With the sandbox cache empty, both ytdl entries would need a download.
    VideoSiteSandbox sandbox;  // an empty cache of its own
    Library library;
    library.shuffle = true;
    library.entries = {"ytdl:aaa\tA", "ytdl:bbb\tB", "c.wav"};
    // The prepared order is {2, 0, 1}. takeNext picks c.wav (index 2), removes it, keeps 1 and 0,
    // and records 2 as lastIndex.
    library.order = {2, 0, 1};
    EXPECT_EQ(library.takeNext(0), "c.wav");
    EXPECT_EQ(library.order, (std::vector<size_t>{1, 0}));
    EXPECT_EQ(library.lastIndex, 2u);
}

TEST(Loading, PrefetchWhileALoadIsPendingDoesNothing) {
    Library library;
    library.entries = {"a.wav", "b.wav"};
    std::promise<std::shared_ptr<Track>> running;
    library.pending = running.get_future();
    // While a future is pending, prefetch neither fills the order nor sets nextTitle.
    library.prefetch(1);
    EXPECT_TRUE(library.order.empty());
    EXPECT_EQ(library.nextTitle, "");
    // The promise is fulfilled before the test ends, so the library's pending future holds a value
    // rather than a broken promise.
    running.set_value(nullptr);
}

TEST(Loading, TakeReadyHandsOverAFinishedLoadOnce) {
    Library library;
    // takeReady returns null both with no pending load and with one still running.
    EXPECT_FALSE(library.takeReady());
    std::promise<std::shared_ptr<Track>> running;
    library.pending = running.get_future();
    EXPECT_FALSE(library.takeReady());
    auto track = std::make_shared<Track>();
    running.set_value(track);
    // A finished load is handed over once; afterwards pending is no longer valid and later calls
    // return null.
    EXPECT_EQ(library.takeReady(), track);
    EXPECT_FALSE(library.takeReady());
    EXPECT_FALSE(library.pending.valid());
}

TEST(Loading, PrefetchLoadsTheNextSong) {
    TempFolder tmp;
    const auto path = tmp / "next song.wav";
    ASSERT_TRUE(writeSoundFile(path, tone(48000, 48000), 2, 48000, WAV16));
    Library library;
    library.buildSongList({path.string()});
    testing::internal::CaptureStdout();
    // Loading runs in the background, so the test polls takeReady every 10 ms for up to 120 s.
    library.prefetch(7);
    std::shared_ptr<Track> track;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!track && std::chrono::steady_clock::now() < end) {
        track = library.takeReady();
        if (!track) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(track);
    // The "preparing next song" line must be the first thing printed, before the track's own
    // summary.
    EXPECT_EQ(out.rfind("[library] preparing next song: next song\n", 0), 0u) << out;
    EXPECT_EQ(library.nextTitle, "next song");
    EXPECT_EQ(track->title, "next song");
    EXPECT_FALSE(library.takeReady());
}
