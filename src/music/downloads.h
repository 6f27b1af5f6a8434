// Downloading video-site songs with yt-dlp into the song cache.
#pragma once

#include <string>
#include <vector>

// Queues the entries that still need a download for the background worker.
void queueDownloads(const std::vector<std::string>& entries);

// The cached mp3 of a video entry, downloading it (or waiting for the worker)
// when needed; "" when the entry is invalid or the download failed.
std::string ensureDownloaded(const std::string& entry);
