// Fixture audio files for the sound tests: a temporary folder that removes
// itself, writing samples as WAV, FLAC, MP3 or any other libsndfile format,
// making files with ffmpeg, and where an MP3's frames lie.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with its content
// when the value goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::string& name) const { return root / name; }

private:
    std::filesystem::path root;
};

// Writes interleaved `samples` of `channels` channels at `rate`; `format` is a
// libsndfile format (SF_FORMAT_WAV | SF_FORMAT_PCM_16, ...). False on failure.
bool writeSoundFile(const std::filesystem::path& path, const std::vector<float>& samples, int channels,
                    int rate, int format);

// Runs ffmpeg (the program at `ffmpeg`) quietly with `arguments`, each quoted
// for the shell here, and `-y` to write over its output; false when it fails.
bool runFfmpeg(const std::string& ffmpeg, const std::vector<std::string>& arguments);

// The sizes in bytes of the frames an MPEG-1 Layer II or III stream without
// tags is made of, in order (a Xing frame included); empty when `stream` is
// not such a stream throughout.
std::vector<size_t> mpeg1FrameSizes(const std::string& stream);

// Writes a plain file with the given bytes.
void writeTextFile(const std::filesystem::path& path, const std::string& bytes);
// A file's bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// The names in a folder, sorted.
std::vector<std::string> fileNamesIn(const std::filesystem::path& folder);
