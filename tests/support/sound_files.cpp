/*
 * Gives sound tests a temporary folder that removes itself, sound files written through
 * libsndfile, ffmpeg runs with each argument shell-quoted, and MPEG-1 frame sizes read from frame
 * headers. It also holds plain binary file reading, writing and listing. TempFolder's root is the
 * place that RunningProgram and other tests put their files.
 */
#include "sound_files.h"

#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "system/platform.h"

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "orv-sound-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in the string's own buffer to the unique name it created.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    root = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload is used so that a destructor never throws; anything left undeleted
    // is ignored.
    fs::remove_all(root, ec);
}

bool writeSoundFile(const fs::path& path, const std::vector<float>& samples, int channels, int rate,
                    int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    // Samples are interleaved, so frames are samples divided by channels; 10 samples in 2 channels
    // make 5 frames, and a trailing partial frame is not written.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    // The file is closed in every case; the result is false if either the write or the close
    // failed.
    return sf_close(file) == 0 && ok;
}

bool runFfmpeg(const std::string& ffmpeg, const std::vector<std::string>& arguments) {
    // -nostdin keeps ffmpeg from reading the test's standard input, and -y overwrites output files
    // without asking.
    std::string command = shellQuote(ffmpeg) + " -nostdin -hide_banner -loglevel error -y";
    for (const std::string& argument : arguments) {
        command += ' ';
        command += shellQuote(argument);
    }
    return runQuiet(command) == 0;
}

std::vector<size_t> mpeg1FrameSizes(const std::string& stream) {
    // kbit/s by bit rate index, Layer II then Layer III.
    constexpr int KBPS[2][16] = {{0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
                                 {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
    constexpr int RATES[] = {44100, 48000, 32000, 0};
    std::vector<size_t> sizes;
    // Each step advances by the size of the frame just found, so headers must follow one another
    // with nothing between them.
    for (size_t at = 0; at < stream.size(); at += sizes.back()) {
        const auto byte = [&](size_t k) { return static_cast<unsigned char>(stream[at + k]); };
        // Sync, MPEG-1, Layer II (2) or III (1), a bit rate and a rate from the tables.
        if (at + 4 > stream.size() || byte(0) != 0xFF || (byte(1) & 0xF8) != 0xF8) return {};
        // The layer field reads 1 for Layer III and 2 for Layer II, and `layer == 1` selects the
        // Layer III row of KBPS.
        const int layer = (byte(1) >> 1) & 3;
        if (layer != 1 && layer != 2) return {};
        const int kbps = KBPS[layer == 1][byte(2) >> 4], rate = RATES[(byte(2) >> 2) & 3];
        if (kbps == 0 || rate == 0) return {};
        // Frame bytes are 144000 × kbps / rate, truncated, plus the padding bit: 128 kbit/s at
        // 44100 Hz gives 417, or 418 when padded.
        sizes.push_back(144000u * kbps / rate + ((byte(2) >> 1) & 1));
    }
    return sizes;
}

void writeTextFile(const fs::path& path, const std::string& bytes) {
    // Write failures are not reported.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A read error ends what is read: the stream takes the library's throw
    // (a file of /proc whose process ends as it is read fails with ESRCH).
    std::ostringstream bytes;
    // A file that cannot be opened reads as an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> fileNamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Without an error_code, the iterator throws if the folder cannot be listed.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted, so the result does not depend on the order the directory gives.
    std::sort(names.begin(), names.end());
    return names;
}
