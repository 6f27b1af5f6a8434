// Video-site songs: the song-list form of a video ("ytdl:" + id + tab + title),
// site addresses, and what the song library asks about them.
#pragma once

#include <string>
#include <vector>

// True for "http://..." and "https://..." (lower case).
bool isUrl(const std::string& text);

// 1 to 64 characters, each an ASCII letter, digit, '_' or '-'.
bool isValidVideoId(const std::string& id);

// True when `entry` starts with "ytdl:".
bool isVideoEntry(const std::string& entry);

// The text between "ytdl:" and the first tab (or the end); not validated.
std::string videoEntryId(const std::string& entry);

// The text after the first tab; with no tab, the text after "ytdl:".
std::string videoEntryTitle(const std::string& entry);

// The video entries of a playlist or video address.
std::vector<std::string> playlistEntries(const std::string& address);

// A video entry for `id`, or "" when the id is invalid.
std::string videoEntryForId(const std::string& id);

// True when the entry's audio is in the cache and can play without a download.
bool isDownloaded(const std::string& entry);
