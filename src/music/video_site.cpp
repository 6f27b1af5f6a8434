#include "music/video_site.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

#include "system/whole_file.h"
#include "music/ascii_title.h"
#include "music/downloads.h"
#include "system/platform.h"
#include "system/stop_signals.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view PREFIX = "ytdl:";
constexpr const char* PLAYLIST_PAGE = "https://www.youtube.com/playlist?list=";

bool isIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// True when `at` starts a query parameter: the start of the address, or just
// after '?' or '&'.
bool startsParameter(const std::string& address, size_t at) {
    return at == 0 || address[at - 1] == '?' || address[at - 1] == '&';
}

// The parameter value that starts at `start`: up to '&', '#' or the end.
std::string valueFrom(const std::string& address, size_t start) {
    const size_t end = address.find_first_of("&#", start);
    return address.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

uint64_t fnv1a64(std::string_view bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Closes a child's pipe when a listing ends early (an exception while reading).
class PipeGuard {
public:
    explicit PipeGuard(ReadingProcess& process) : process(process) {}
    ~PipeGuard() { closeProcess(process); }
    PipeGuard(const PipeGuard&) = delete;
    PipeGuard& operator=(const PipeGuard&) = delete;
    int close() { return closeProcess(process); }

private:
    ReadingProcess& process;
};

// The most one read of a line takes: a longer line arrives in pieces, each
// taken as a line of its own, so a file or listing without line breaks never
// fills the memory.
constexpr size_t MAX_PIECE = 2047;

// Calls onLine with every line of `file` (or piece of a longer one) without
// its trailing newline and carriage-return characters. A last line that the
// file cuts short, without its newline, is passed on only with
// `takeCutLastLine`. False after a read error.
template <typename OnLine>
bool forEachLine(FILE* file, bool takeCutLastLine, OnLine&& onLine) {
    // Read in blocks; a block always holds a whole piece and one byte past it
    // unless the file ends first.
    char block[16384];
    size_t begin = 0;
    size_t end = 0;
    bool fileEnded = false;
    for (;;) {
        if (end - begin <= MAX_PIECE && !fileEnded) {
            std::memmove(block, block + begin, end - begin);
            end -= begin;
            begin = 0;
            const size_t wanted = sizeof block - end;
            const size_t got = std::fread(block + end, 1, wanted, file);
            end += got;
            fileEnded = got < wanted;  // fread stops short only at the end or an error
        }
        if (begin == end) break;
        const size_t available = std::min(end - begin, MAX_PIECE);
        const char* start = block + begin;
        const char* newline = static_cast<const char*>(std::memchr(start, '\n', available));
        const size_t length = newline ? static_cast<size_t>(newline - start) + 1 : available;
        // Without a newline, a full piece is a line of its own unless the file
        // ends right after it; anything shorter is the file's cut last line.
        const bool cut = newline == nullptr && (length < MAX_PIECE || (fileEnded && end - begin == length));
        begin += length;
        if (cut && !takeCutLastLine) break;
        std::string_view line(start, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        onLine(line);
    }
    return !std::ferror(file);
}

// A stream on `path` when it is a regular file; null otherwise, with `missing`
// telling that there is no such file. The open itself never waits (a FIFO
// without a writer would) and the type is checked on what was opened, so a
// FIFO, a device or a link to one, whose reading may never end, is not read.
FilePtr openRegularFile(const fs::path& path, bool& missing) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    missing = fd < 0 && errno == ENOENT;
    if (fd < 0) return nullptr;
    struct stat info;
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // From here on it reads as any file opened the plain way.
    const int flags = regular ? fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FilePtr file(fdopen(fd, "rb"));
    if (!file) close(fd);
    return file;
}

// The text before the first tab, or the whole line.
std::string_view idOfLine(std::string_view line) {
    return line.substr(0, line.find('\t'));
}

bool isValidId(std::string_view id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), isIdChar);
}

} // namespace

bool isUrl(const std::string& text) {
    return text.starts_with("http://") || text.starts_with("https://");
}

bool isValidVideoId(const std::string& id) {
    return isValidId(id);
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

std::string queryParam(const std::string& address, const std::string& name) {
    const std::string key = name + "=";
    for (size_t at = address.find(key); at != std::string::npos; at = address.find(key, at + 1)) {
        if (!startsParameter(address, at)) continue;  // inside a longer name
        std::string value = valueFrom(address, at + key.size());
        return isValidId(value) ? value : std::string();
    }
    return std::string();
}

std::string normalizedPlaylistAddress(const std::string& address) {
    // Only the first "list=" counts here, unlike queryParam.
    const size_t at = address.find("list=");
    if (at == std::string::npos || !startsParameter(address, at)) return address;
    const std::string id = valueFrom(address, at + 5);
    return isValidId(id) ? PLAYLIST_PAGE + id : address;
}

std::string listKey(const std::string& address) {
    if (std::string list = queryParam(address, "list"); !list.empty()) return "list-" + list;
    if (std::string video = queryParam(address, "v"); !video.empty()) return "video-" + video;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a64(address)));
    return std::string("url-") + hex;
}

fs::path cacheRoot() {
    fs::path root = cachesDir() / "orvalis" / "youtube";
    std::error_code ec;
    fs::create_directories(root, ec);
    return root;
}

fs::path listsDir() {
    fs::path lists = cacheRoot() / "lists";
    std::error_code ec;
    fs::create_directories(lists, ec);
    return lists;
}

std::vector<std::string> playlistEntries(const std::string& address) {
    const std::string normalized = normalizedPlaylistAddress(address);
    const fs::path path = listsDir() / (listKey(normalized) + ".tsv");

    bool unreadable = false;
    std::vector<std::string> cached = readListFile(path, unreadable);
    if (!cached.empty()) {
        std::printf("[youtube] %zu songs (cached list of %s, refreshing it for next time)\n", cached.size(),
                    terminalSafe(normalized).c_str());
        try {
            std::thread(playlistRefreshThread, normalized, path).detach();
        } catch (const std::exception&) {
            // No thread to spare: this run plays the cached list and refreshes nothing.
        }
        return cached;
    }

    bool ok = false;
    std::vector<std::string> entries = listPlaylist(normalized, false, ok);
    // A stop ended the listing: what it gave says nothing of the playlist.
    if (!ok && stopRequested()) {
        std::printf("[youtube] listing of %s stopped\n", terminalSafe(normalized).c_str());
        return {};
    }
    // A list that cannot be read or written is named once, with what became of it.
    const bool replaced = ok && writeListFile(path, entries);
    const char* outcome = ok && !replaced ? "listing it every time"
                          : replaced      ? "replaced it with the new list"
                                          : "not replaced, as the listing failed";
    if (unreadable || (ok && !replaced))
        std::fprintf(stderr, "[youtube] cannot use the list cache %s: %s\n", terminalSafe(path.string()).c_str(),
                     outcome);
    std::printf("[youtube] %zu songs\n", entries.size());
    if (entries.size() == 1 && address.find("list=") == std::string::npos)
        std::printf("[youtube] tip: this link is a single video. For a playlist, pass its list= link and put the URL\n"
                    "          in quotes: an unquoted '&' cuts the URL in the shell.\n");
    return entries;
}

std::vector<std::string> listPlaylist(const std::string& address, bool quiet, bool& ok) {
    ok = false;
    std::string cannotRun;
    const std::string ytdlp = findYtDlp(&cannotRun);
    if (ytdlp.empty()) {
        if (!quiet)
            std::fprintf(stderr, "[youtube] yt-dlp not found: install it (Debian's `yt-dlp` package, or "
                                 "`ORVALIS_YTDLP` naming it) to play %s\n",
                         terminalSafe(address).c_str());
        return {};
    }
    if (!cannotRun.empty()) {
        if (!quiet) std::fputs(cannotRun.c_str(), stderr);
        return {};
    }
    const std::string command = ytdlp + " --flat-playlist --yes-playlist --no-warnings --print " +
                                shellQuote("%(id)s\t%(title)s") + " " + shellQuote(address);
    if (!quiet) std::printf("[youtube] listing %s ...\n", terminalSafe(address).c_str());

    ReadingProcess listing = readProcess("exec " + command);
    if (!listing.output) return {};
    PipeGuard guard(listing);
    bool listed = false;
    std::vector<std::string> entries = readListing(listing.output, listed);
    const int status = guard.close();
    ok = status == 0 && listed;
    const std::string killed = signalEnding(status);
    if (!killed.empty() && !childGroupsEnded())
        std::fprintf(stderr, "[youtube] yt-dlp was %s while listing %s\n", killed.c_str(),
                     terminalSafe(address).c_str());
    return entries;
}

std::vector<std::string> readListing(FILE* output, bool& ok) {
    std::vector<std::string> entries;
    // yt-dlp's last line counts even without its newline.
    const bool read = forEachLine(output, true, [&](std::string_view line) {
        const std::string_view id = idOfLine(line);
        const std::string_view title = id.size() < line.size() ? line.substr(id.size() + 1) : id;
        if (!isValidId(id) || title == "[Private video]" || title == "[Deleted video]") return;
        std::string entry(PREFIX);
        entry.append(id).append("\t").append(title);
        entries.push_back(std::move(entry));
    });
    // After a read error the entries are part of the listing at most: caching
    // them would drop the rest of the playlist until the next good listing.
    ok = read && !entries.empty();
    return entries;
}

std::vector<std::string> readListFile(const fs::path& path) {
    bool unreadable = false;
    return readListFile(path, unreadable);
}

std::vector<std::string> readListFile(const fs::path& path, bool& unreadable) {
    unreadable = false;
    std::vector<std::string> entries;
    bool missing = false;
    FilePtr file = openRegularFile(path, missing);
    if (!file) {
        unreadable = !missing;  // a missing list is simply not cached yet
        return entries;
    }
    // A last line without its newline was cut short (a full disk, a killed
    // writer): its id may be a wrong one, so it is dropped.
    const bool read = forEachLine(file.get(), false, [&](std::string_view line) {
        if (!isValidId(idOfLine(line))) return;
        std::string entry(PREFIX);
        entry.append(line);
        entries.push_back(std::move(entry));
    });
    if (!read) {
        // A failing disk: no list rather than part of one.
        unreadable = true;
        entries.clear();
    }
    return entries;
}

bool writeListFile(const fs::path& path, const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) {
        // One line per video: anything else would break the file's lines.
        if (!isVideoEntry(entry) || entry.find_first_of("\r\n") != std::string::npos) continue;
        text.append(entry, PREFIX.size()).append("\n");
    }
    // The program's own file: what else stands at its name is replaced.
    return replaceFileContents(path.string(), text.data(), text.size(), SpecialFiles::Replaced);
}

void playlistRefreshThread(std::string address, fs::path path) {
    // A detached thread: nothing may escape it. A failed refresh keeps the old list.
    try {
        bool ok = false;
        std::vector<std::string> entries = listPlaylist(address, true, ok);
        if (ok) writeListFile(path, entries);
    } catch (...) {
    }
}

std::string videoEntryForId(const std::string& id) {
    if (!isValidId(id)) return std::string();
    // Directory order varies: the lists are read in name order.
    std::vector<fs::path> lists;
    std::error_code ec;
    for (fs::directory_iterator it(listsDir(), ec), end; !ec && it != end; it.increment(ec))
        // A name starting with '.' is a list being written (a temporary file).
        if (it->path().extension() == ".tsv" && !it->path().filename().string().starts_with('.'))
            lists.push_back(it->path());
    std::sort(lists.begin(), lists.end());

    const std::string wanted = std::string(PREFIX) + id + "\t";
    for (const fs::path& list : lists)
        for (std::string& entry : readListFile(list))
            if (entry.starts_with(wanted)) return std::move(entry);
    return wanted + id;
}

bool isDownloaded(const std::string& entry) {
    if (!isVideoEntry(entry)) return false;
    const std::string id = videoEntryId(entry);
    if (!isValidId(id)) return false;
    std::error_code ec;
    const auto size = fs::file_size(cacheRoot() / (id + ".mp3"), ec);
    return !ec && size > 0;
}
