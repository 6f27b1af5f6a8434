// The file-decoding layer: reads a whole WAV, FLAC or MP3 file into interleaved
// stereo float samples at a chosen sample rate. WAV and FLAC go through
// libsndfile, MPEG audio through libmpg123; which one is told by the file's
// first bytes, not by its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Decodes `path` into `samples` (left, right, left, ...) at `sampleRate`.
// False when the file cannot be opened or is not WAV, FLAC or MP3 (a file
// without a run of several MPEG audio frames that chain is other data), when
// its rate or `sampleRate` lies outside 1000 Hz to 1 MHz, when it decodes to
// more than an hour, when reading an MP3 fails, or when its samples do not fit
// in memory (the vector is sized once, from the file's length: an MP3's is
// counted from all its frames); a file that opens but holds no sound gives
// true with no samples. A damaged MP3 plays the frames it holds, damage of any
// size and tags wherever they stand stepped over; one whose rate changes (songs
// joined at other rates) plays every part at its own pitch and length, each
// converted from its own rate to `sampleRate` as a song of its own (one that
// changes rate more than a few hundred times is refused). Never throws.
// Samples that are not finite become 0 and the others are limited to +-4.
// A file that cannot be opened or read is refused too, with the system's
// reason (ENOENT, EACCES, EISDIR, EIO, ...) in `readProblem` when given (0
// for a file that reads whole): the reason is known without reading it again.
bool decodeAudioFile(const std::string& path, uint32_t sampleRate, std::vector<float>& samples,
                     int* readProblem = nullptr);
