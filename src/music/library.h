// The song library: turns song arguments into a song list, keeps the play order
// and loads the next song (decode, silence trim, analysis) on a background task.
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "music/analysis.h"

// One loaded song; never changed after loadTrack returns it.
struct Track {
    std::string path;             // the decoded file
    std::string title;            // a video's title, else the file stem
    std::vector<float> samples;   // interleaved stereo (left, right), silence trimmed
    uint32_t sampleRate = 48000;
    double leadTrimmed = 0.0;     // seconds of silence cut from the file's start
    SongAnalysis analysis;        // of the mono mix
};

struct Library {
    std::vector<std::string> entries;   // file paths and video entries, in list order
    std::vector<size_t> order;          // the deck: indices into entries, next song last
    size_t lastIndex = std::numeric_limits<size_t>::max();
    uint32_t sampleRate = 48000;        // decode rate: the playback device's
    bool shuffle = false;
    std::future<std::shared_ptr<Track>> pending;  // the running or finished load
    std::string nextTitle;              // title of the song being loaded

    // Appends the songs of files, folders, addresses and "ytdl:" ids, without
    // duplicates; the first address or id removes the download folders that
    // killed runs left. A stop request ends the list where it is.
    void buildSongList(const std::vector<std::string>& arguments);
    // Takes the next entry off the deck, refilling (and reshuffling with `seed`)
    // an empty one; "" when the list is empty.
    std::string takeNext(uint64_t seed);
    // Starts loading the next song unless a load is pending, the list is empty
    // or a stop was requested.
    void prefetch(uint64_t seed);
    // Hands the next three video entries of the deck to the download queue.
    void queueUpcomingDownloads();
    // The finished load (null when it failed), once; null at once while it runs
    // or when nothing is pending.
    std::shared_ptr<Track> takeReady();
};

// Decodes, trims and analyses one song entry; null when it cannot be loaded.
// Never throws: it is the body of the loading task.
std::shared_ptr<Track> loadTrack(const std::string& entry, uint32_t sampleRate);

// True for the extensions .mp3, .wav and .flac in any letter case.
bool isSupportedAudioFile(const std::filesystem::path& path);
