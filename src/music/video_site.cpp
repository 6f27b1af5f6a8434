#include "music/video_site.h"

#include <string_view>

namespace {

constexpr std::string_view PREFIX = "ytdl:";

bool isIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

} // namespace

bool isUrl(const std::string& text) {
    return text.starts_with("http://") || text.starts_with("https://");
}

bool isValidVideoId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!isIdChar(c)) return false;
    return true;
}

bool isVideoEntry(const std::string& entry) {
    return entry.starts_with(PREFIX);
}

std::string videoEntryId(const std::string& entry) {
    size_t tab = entry.find('\t');
    if (tab == std::string::npos) return entry.substr(PREFIX.size());
    return entry.substr(PREFIX.size(), tab - PREFIX.size());
}

std::string videoEntryTitle(const std::string& entry) {
    size_t tab = entry.find('\t');
    if (tab == std::string::npos) return entry.substr(PREFIX.size());
    return entry.substr(tab + 1);
}

// Listing playlists with yt-dlp and the song cache are not wired up yet: an
// address or an id contributes no songs, and no video counts as downloaded.
std::vector<std::string> playlistEntries(const std::string&) {
    return {};
}

std::string videoEntryForId(const std::string&) {
    return std::string();
}

bool isDownloaded(const std::string&) {
    return false;
}
