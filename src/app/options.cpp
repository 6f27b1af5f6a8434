/*
 * Turns the argument list after the program name into a CommandLine: each known flag sets its
 * Options field, taking the next one or two arguments as its value when that many remain, and any
 * other argument joins the song list. The small readers below take only a leading number; the seed
 * and seconds readers leave the field alone on failure and report it on standard error, while
 * counts and sizes fall back silently.
 */
#include "app/options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "system/terminal_text.h"

namespace {

// Stops at the first non-blank byte, possibly the terminating NUL, so callers can test *s at once.
const char* skipSpace(const char* s) {
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    return s;
}

// The leading base-10 digits (after blanks and an optional '+'); false when
// there are none, for a sign '-' and when the number does not fit.
bool readSeed(const std::string& text, uint64_t& out) {
    const char* s = skipSpace(text.c_str());
    if (*s == '+') ++s;
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    uint64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*s)); ++s) {
        const uint64_t digit = static_cast<uint64_t>(*s - '0');
        // Checks before multiplying so the value never wraps: with 1844674407370955161 read so
        // far, a next digit 5 still fits (giving UINT64_MAX) while a 6 fails the whole read.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    // Written only on success, so a rejected seed leaves the earlier value, which is how
    // parseCommandLine keeps the default.
    out = value;
    return true;
}

// The leading decimal number; false without one or when it is not finite.
bool readSeconds(const std::string& text, float& out) {
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // strtof also reads signs, exponents and the words inf and nan; the finiteness test turns
    // those away along with numbers too large for a float. Trailing text is ignored, so 2.5s gives
    // 2.5.
    if (end == text.c_str() || !std::isfinite(value)) return false;
    out = value;
    return true;
}

// The leading integer, 0 without one, clamped to the int range.
int readCount(const std::string& text) {
    // Without an end pointer, text with no digits gives 0 rather than an error, and strtoll
    // saturates out-of-range numbers, which the two tests then cut to the int range: 5000000000
    // becomes INT_MAX.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// One "%d" field at s: blanks, a sign, digits. Null when it does not scan or
// does not fit an int; else the position after it.
const char* scanInt(const char* s, int& out) {
    s = skipSpace(s);
    char* end = nullptr;
    // strtol sets ERANGE on overflow but never clears it, so it is reset first; the int bounds
    // matter where long is wider than int.
    errno = 0;
    const long value = std::strtol(s, &end, 10);
    if (end == s || errno == ERANGE || value > INT_MAX || value < INT_MIN) return nullptr;
    out = static_cast<int>(value);
    return end;
}

// "WxH" as the pattern "%dx%d": each field that scans is taken, up to the
// first that does not.
void readSize(const std::string& text, int& width, int& height) {
    // Width is taken as soon as the first field scans: 1280 or 1280xabc sets width 1280 and keeps
    // the height, while x720 or "1280 x720" changes only what scanned before the break.
    int w = 0;
    const char* s = scanInt(text.c_str(), w);
    if (s == nullptr) return;
    width = w;
    if (*s != 'x') return;
    int h = 0;
    if (scanInt(s + 1, h) != nullptr) height = h;
}

void reportBadValue(const std::string& option, const std::string& value) {
    std::fprintf(stderr, "[app] ignoring bad value for %s: '%s'\n", terminalSafe(option).c_str(),
                 terminalSafe(value).c_str());
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    Options& o = result.options;
    const size_t n = arguments.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string& a = arguments[i];
        // Values that remain after this argument.
        const size_t left = n - i - 1;
        if (a == "-h" || a == "--help") {
            result.help = true;
            return result;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--mute") {
            o.mute = true;
        } else if (a == "--shuffle") {
            o.shuffle = true;
        } else if (a == "--in-order") {
            o.shuffle = false;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--hidden") {
            o.hidden = true;
        } else if (a == "--seed" && left >= 1) {
            const std::string& v = arguments[++i];
            if (!readSeed(v, o.seed)) reportBadValue(a, v);
        } else if (a == "--scene" && left >= 1) {
            o.sceneCode = arguments[++i];
        } else if (a == "--size" && left >= 1) {
            readSize(arguments[++i], o.width, o.height);
        } else if (a == "--shots" && left >= 2) {
            o.shotsPrefix = arguments[++i];
            o.shotCount = readCount(arguments[++i]);
        } else if (a == "--phase-shots" && left >= 1) {
            o.shotsPrefix = arguments[++i];
            o.shotCount = 99;
            o.phaseShots = true;
        } else if (a == "--shot-time" && left >= 1) {
            const std::string& v = arguments[++i];
            if (!readSeconds(v, o.shotTime)) reportBadValue(a, v);
        } else if (a == "--review-shot" && left >= 1) {
            o.reviewShotPath = arguments[++i];
            // Reuses the shot prefix and count: a non-empty prefix makes interactive() false and
            // shotMode() true, so reviewShot() holds; a later --shots or --phase-shots overwrites
            // the same prefix and count.
            o.shotsPrefix = o.reviewShotPath;
            o.shotCount = 1;
        } else if (a == "--review-level" && left >= 1) {
            o.reviewLevel = readCount(arguments[++i]);
        } else if (a == "--clip" && left >= 1) {
            o.clipPath = arguments[++i];
        } else if (a == "--clip-before" && left >= 1) {
            const std::string& v = arguments[++i];
            if (!readSeconds(v, o.clipBefore)) reportBadValue(a, v);
        } else if (a == "--clip-after" && left >= 1) {
            const std::string& v = arguments[++i];
            if (!readSeconds(v, o.clipAfter)) reportBadValue(a, v);
        } else {
            // Songs, folders, addresses; also unknown options and options
            // without their value, which the song list then skips.
            o.songs.push_back(a);
        }
    }
    return result;
}

const std::string& usageText() {
    // A function-local static built on the first call only; the returned reference stays valid for
    // the rest of the run.
    static const std::string text =
        "usage: orvalis [options] [songs or folders...]\n"
        "  (default: a built-in YouTube playlist, via yt-dlp; local files, folders and other YouTube\n"
        "   playlist/video URLs work too)\n"
        "  --fullscreen         start fullscreen\n"
        "  --size WxH           window size (default 1600x900)\n"
        "  --seed N             fixed run seed (default: random each run)\n"
        "  --scene CODE         show the scene with this code (shown in the bottom-left corner) for every song\n"
        "  --in-order           play songs in order (default: random order)\n"
        "  --autoplay           let the computer play\n"
        "  --mute               no sound\n"
        "  --shots PREFIX N     render N screenshots of different scenes then exit (testing)\n"
        "  --shot-time SEC      song position used for screenshots (default 25)\n"
        "  --phase-shots PREFIX one screenshot per phase of the first song, then exit (testing)\n"
        "  --review-shot OUT.png  one screenshot of a scene made for the first song (random, or --scene), in a\n"
        "                       random part of the song (of level --review-level 0|1|2), with a filled board;\n"
        "                       prints a [review] JSON line describing it, then exits (tools/tallyboard.py)\n"
        "  --clip OUT.mp4       record a video (with sound, needs ffmpeg) around the first drop of the first\n"
        "                       song, then exit; --clip-before / --clip-after SEC set the span (default 4 / 6)\n";
    return text;
}
