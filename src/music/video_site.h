// Video-site songs: the song-list form of a video ("ytdl:" + id + tab + title),
// site addresses, the cache folders, and the playlist lists that yt-dlp makes
// and the cache keeps (one id<TAB>title line per video, in a .tsv per address).
#pragma once

#include <cstdio>
#include <filesystem>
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

// The value of the query parameter `name`: the first "name=" that starts the
// address or follows '?' or '&', up to the next '&', '#' or the end. "" when
// there is none or its value is not a valid id.
std::string queryParam(const std::string& address, const std::string& name);

// The address a playlist is listed and cached under: when the first "list="
// starts the address or follows '?' or '&' and holds a valid id, the site's
// playlist page for that id; otherwise the address unchanged.
std::string normalizedPlaylistAddress(const std::string& address);

// The name of a normalised address's list file, without ".tsv": "list-" + its
// list value, else "video-" + its v value, else "url-" + the 16 hex digits of
// the address's 64-bit FNV-1a hash.
std::string listKey(const std::string& address);

// The song cache (downloaded mp3s) and its folder of playlist lists; both are
// created, with their parents, on every call (errors ignored).
std::filesystem::path cacheRoot();
std::filesystem::path listsDir();

// The video entries of a playlist or video address: the cached list at once
// (refreshed in the background for the next run), else listed now. A list
// cache that cannot be read or written is named once on standard error, with
// what became of it. A listing a stop request ended gives none, and says so.
std::vector<std::string> playlistEntries(const std::string& address);

// Lists an address with yt-dlp. `ok` tells whether yt-dlp succeeded and its
// listing was read whole and named at least one video (readListing); `quiet`
// keeps the messages back.
std::vector<std::string> listPlaylist(const std::string& address, bool quiet, bool& ok);

// The video entries of a yt-dlp listing read from `output` to its end. Its
// lines are read as the list file's, but a last line without its newline
// counts. `ok` tells that there was no read error and at least one video.
std::vector<std::string> readListing(FILE* output, bool& ok);

// The video entries of a list file; none when it cannot be opened or read, or
// is not a regular file (a FIFO or a device may never end).
// Lines are read at most 2047 bytes at a time: a longer line counts as
// several. A last line without its newline was cut short and is ignored.
std::vector<std::string> readListFile(const std::filesystem::path& path);
// The same; `unreadable` tells that something is there but cannot be opened or
// read or is no regular file (a missing file is not unreadable).
std::vector<std::string> readListFile(const std::filesystem::path& path, bool& unreadable);

// Replaces a list file with `entries` through the whole-file writer (a
// temporary file renamed over it), so that a reader sees the old or the new
// list, whole. Whatever else stands at its name (a FIFO, a device, a link) is
// replaced too, never opened. True when the list was replaced; on any failure
// the old one stays.
bool writeListFile(const std::filesystem::path& path, const std::vector<std::string>& entries);

// Body of a detached thread: lists the address again and rewrites its list
// file when that worked. Prints nothing.
void playlistRefreshThread(std::string address, std::filesystem::path path);

// A video entry for `id`, titled from the first cached list that holds it
// (the id itself otherwise), or "" when the id is invalid.
std::string videoEntryForId(const std::string& id);

// True when the entry's audio is in the cache and can play without a download.
bool isDownloaded(const std::string& entry);
