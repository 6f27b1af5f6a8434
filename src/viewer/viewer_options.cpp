/*
 * Turns the viewer's argument list into a ViewerCommand, reading options left to right so that a
 * later value overwrites an earlier one. Help, an unknown option, an unknown section name and
 * --random-codes end the parse at once and set exitStatus; every other argument only fills
 * ViewerOptions. Malformed numbers never fail the parse: they saturate, become 0 or leave the
 * default as it was. writeRandomSceneCodes seeds one generator from freshSeed and streams codes
 * until the count is reached or the stream reports an error.
 */
#include "viewer/viewer_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>

#include "game/scene_code.h"
#include "game/scene_generator.h"
#include "system/standard_output.h"
#include "system/terminal_text.h"
#include "music/sections.h"

namespace {

// The leading decimal integer, saturated to the int range; 0 without one.
int readInt(const std::string& text) {
    // strtoll gives 0 when there are no digits and stops at the first non-digit, so "12px" reads
    // 12 and "abc" reads 0; the clamp turns "99999999999" into INT_MAX instead of a wrapped value.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The leading decimal number; 0 without one or when it is not finite (an
// endless shot would never be taken).
float readSeconds(const std::string& text) {
    const float value = std::strtof(text.c_str(), nullptr);
    // strtof accepts "inf" and "nan", and "1e50" overflows float to infinity; all three become 0.
    return std::isfinite(value) ? value : 0.0f;
}

// One "%d" field at s: null when it does not scan or does not fit an int.
const char* scanInt(const char* s, int& out) {
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    char* end = nullptr;
    // strtol sets errno only when it overflows, so an ERANGE left over from an earlier call would
    // otherwise reject a good field.
    errno = 0;
    const long value = std::strtol(s, &end, 10);
    // The explicit int bounds matter where long is wider than int: "3000000000" fits a long but is
    // refused here.
    if (end == s || errno == ERANGE || value > INT_MAX || value < INT_MIN) return nullptr;
    out = static_cast<int>(value);
    return end;
}

// "WxH" as "%dx%d": a field that does not scan, or is below 1, keeps its value.
void readSize(const std::string& text, int& width, int& height) {
    int w = 0, h = 0;
    const char* s = scanInt(text.c_str(), w);
    if (s == nullptr) return;
    if (w >= 1) width = w;
    // The 'x' must follow the width's digits directly: "800x600" sets both, "800 x600" keeps the
    // height, "0x600" keeps the width but sets the height, and "x600" changes nothing because the
    // width does not scan.
    if (*s == 'x' && scanInt(s + 1, h) != nullptr && h >= 1) height = h;
}

// Upper-cases the value and compares it with sectionTypeName of types 0 to 6, returning the first
// equal index, or -1 for no match, such as an empty value.
int sectionNamed(const std::string& value) {
    std::string upper = value;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int type = 0; type < 7; ++type)
        if (upper == sectionTypeName(static_cast<unsigned>(type))) return type;
    return -1;
}

} // namespace

ViewerCommand parseViewerCommandLine(const std::vector<std::string>& arguments) {
    ViewerCommand command;
    ViewerOptions& o = command.options;
    size_t i = 0;
    // The next argument, or "" (without advancing) when none is left.
    const auto nextArg = [&]() -> std::string {
        // A value-taking option given last reads "" instead of failing: "--size" keeps 1600x900,
        // "--select" sets 0, and "--section" is rejected as the unknown section ''.
        if (i + 1 >= arguments.size()) return std::string();
        return arguments[++i];
    };
    // An empty argument reaches the final branch and clears any code given before it; a lone "-"
    // counts as an unknown option.
    for (; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "-h" || a == "--help") {
            command.out = viewerUsageText() + "\n";
            command.exitStatus = 0;
            return command;
        } else if (a == "--size") {
            readSize(nextArg(), o.width, o.height);
        } else if (a == "--shot") {
            o.shot = nextArg();
        } else if (a == "--shot-after") {
            o.shotAfter = readSeconds(nextArg());
        } else if (a == "--select") {
            o.select = readInt(nextArg());
        } else if (a == "--review-shot") {
            o.reviewShot = nextArg();
        } else if (a == "--disabled") {
            o.disabled = true;
        } else if (a == "--level") {
            // Clamping means a given level is always 0 to 2 ("5" gives 2, "-3" gives 0), so -1
            // survives only when --level is absent.
            o.level = std::clamp(readInt(nextArg()), 0, 2);
        } else if (a == "--section") {
            const std::string value = nextArg();
            const int section = sectionNamed(value);
            if (section < 0) {
                // The rejected value is passed through terminalSafe before it is put into the
                // message.
                command.err = "unknown section '" + terminalSafe(value) + "'\n";
                command.exitStatus = 1;
                return command;
            }
            o.section = section;
        } else if (a == "--scene") {
            o.code = nextArg();
        } else if (a == "--random-codes") {
            // A negative count prints nothing rather than failing; arguments after it are not
            // read.
            command.randomCodes = std::max(readInt(nextArg()), 0);
            command.exitStatus = 0;
            return command;
        } else if (!a.empty() && a[0] == '-') {
            // An unknown option prints the usage to standard output, as help does, but with status
            // 1.
            command.out = viewerUsageText() + "\n";
            command.exitStatus = 1;
            return command;
        } else {
            o.code = a;
        }
    }
    return command;
}

// Built on first use and kept for the program's life, so the returned reference stays valid.
const std::string& viewerUsageText() {
    static const std::string text =
        "usage: orvaview [options] [CODE]\n"
        "  Shows a scene (a random one, or the one of a scene code as orvalis shows and prints it) while the\n"
        "  computer plays. The menu on the left pins any choice of the scene and picks the song phase; the\n"
        "  scene code is printed after each change (orvalis --scene CODE shows the same scene).\n"
        "  --size WxH        window size (default 1600x900)\n"
        "  --shot OUT.png    render for a few seconds (--shot-after SEC, default 8), save a screenshot, exit\n"
        "  --section NAME    song section shown (intro, verse, build, chorus, drop, break, outro)\n"
        "  --level N         scene level shown: 0 calm, 1 mid, 2 peak (default: the section's usual one)\n"
        "  --review-shot OUT.png  a screenshot without the menu and with a filled board, prints a [review] line\n"
        "  --select N        menu row selected at start\n"
        "  --random-codes N  print N random scene codes (options switched on only) and exit\n"
        "  --disabled        the menu also offers the options switched off (X switches the shown one on / off)";
    return text;
}

uint64_t freshSeed() {
    std::random_device device;
    // The clock term keeps seeds changing between runs even if the random device yields a fixed
    // sequence.
    return static_cast<uint64_t>(device()) ^
           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

int writeRandomSceneCodes(std::FILE* out, int n) {
    // One generator seeded once gives each code its own 64-bit seed from rng(), so n only decides
    // how many codes are drawn.
    std::mt19937_64 rng(freshSeed());
    // Cleared so that an errno value left by earlier calls is not reported as a failure of these
    // writes.
    errno = 0;
    // A closed pipe (the reader had enough) ends the drawing.
    for (int k = 0; k < n && !std::ferror(out); ++k) {
        std::fputs(sceneCodeString(drawSceneCode(SongTraits{}, rng())).c_str(), out);
        std::fputc('\n', out);
    }
    // The last codes are still buffered: a full disk or a closed descriptor
    // may show only when they are written.
    return flushError(out);
}
