/*
 * Loads, stores and writes the table of switched-off scene option values. Text lines of the form
 * "FIELD VALUE" are cleaned and matched against the switchable values of each text field, and
 * every match sets a bit; formatting goes the other way, writing the header and then one line per
 * set bit. The process-wide table is a function-local static, parsed from the compiled-in text on
 * its first call. isOptionOn and setOptionOn read and write through it, mapping PARTICLES 2 onto
 * the PARTICLES bits, and parseSceneOptions replaces it whole.
 */
#include "game/scene_options.h"

#include <cctype>
#include <cstdio>

#include "system/terminal_text.h"

namespace {

// The fields the text names, in writing and matching order (HUE and PARTICLES 2
// never appear).
constexpr int TEXT_FIELDS[] = {FIELD_MOOD,    FIELD_PALETTE, FIELD_BACKGROUND,
                               FIELD_PARTICLES, FIELD_SURFACE, FIELD_BLOCKS,
                               FIELD_SHAPE,   FIELD_FRAME,   FIELD_LOCK_EFFECT};

// Every header line starts with '#', so cleanLine reduces it to an empty line and parsing skips
// it.
constexpr const char* HEADER =
    "# Scene options switched off: scenes never pick them (a scene code that pins one still shows it).\n"
    "# One \"FIELD VALUE\" per line, as orvaview's menu names them (PARTICLES covers both layers).\n"
    "# Edited with orvaview (X, or the ON/OFF boxes); built into the game: rebuild after a change.\n";

// PARTICLES 2 reads and writes the PARTICLES bits.
int bitField(int field) { return field == FIELD_PARTICLES_2 ? FIELD_PARTICLES : field; }

// The cast keeps bytes above 0x7F, which are negative as char, out of the undefined range of
// std::isspace.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Cut at '#', strip white space at both ends, upper-case.
std::string cleanLine(std::string_view line) {
    // With no '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    std::string out(line);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Sets the bit of every switchable value the line names; false when none matched.
bool applyLine(SceneOptionTable& table, const std::string& line) {
    for (int field : TEXT_FIELDS) {
        // The trailing space is part of the prefix, so the field name must be followed by one.
        // Inner runs of spaces are not collapsed: "MOOD  X" leaves " X", which matches no value.
        std::string prefix = std::string(sceneFieldName(field)) + " ";
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::string_view rest = std::string_view(line).substr(prefix.size());
        bool matched = false;
        // Every switchable value whose name equals the rest is set, not just the first one.
        for (int value = 0; value < sceneFieldCount(field); ++value) {
            if (isSwitchableOption(field, value) && sceneValueName(field, value) == rest) {
                table.off[field].set(value);
                matched = true;
            }
        }
        // A field whose prefix matched but none of whose values did lets the remaining fields try
        // the line.
        if (matched) return true;
    }
    return false;
}

} // namespace

// Starts from an all-clear table, so any value not named stays on.
SceneOptionTable parseSceneOptionText(std::string_view text) {
    SceneOptionTable table;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line = cleanLine(text.substr(start, end - start));
        // After a last line without a newline, start passes the end and the loop stops.
        start = end + 1;
        if (line.empty()) continue;
        if (!applyLine(table, line)) {
            std::fprintf(stderr, "[scene options] unknown option '%s'\n", terminalSafe(line).c_str());
        }
    }
    return table;
}

std::string formatSceneOptionTable(const SceneOptionTable& table) {
    std::string text = HEADER;
    for (int field : TEXT_FIELDS) {
        for (int value = 0; value < sceneFieldCount(field); ++value) {
            // Values that are not switchable are skipped even when their bit is set. HUE and
            // PARTICLES 2 are not in TEXT_FIELDS and never appear.
            if (!isSwitchableOption(field, value) || !table.off[field].test(value)) continue;
            text += sceneFieldName(field);
            text += ' ';
            text += sceneValueName(field, value);
            text += '\n';
        }
    }
    return text;
}

SceneOptionTable& sceneOptionTable() {
    // The text is parsed into a value first, so the load never calls back into
    // this function while its static is being initialised.
    static SceneOptionTable table = parseSceneOptionText(compiledSceneOptionsText());
    return table;
}

bool isSwitchableOption(int field, int value) {
    if (field < 0 || field >= SCENE_FIELD_COUNT || field == FIELD_HUE) return false;
    if (value < 0 || value >= sceneFieldCount(field)) return false;
    // Value 0 of these fields is "none": isSwitchableOption(FIELD_SURFACE, 0) is false, so
    // isOptionOn reports it as on.
    bool hasNone = field == FIELD_PARTICLES || field == FIELD_PARTICLES_2 || field == FIELD_SURFACE;
    return !(hasNone && value == 0);
}

bool isOptionOn(int field, int value) {
    // Fields and values out of range are reported as on. The range check also keeps value within
    // the bitset.
    if (!isSwitchableOption(field, value)) return true;
    return !sceneOptionTable().off[bitField(field)].test(value);
}

void setOptionOn(int field, int value, bool on) {
    if (!isSwitchableOption(field, value)) return;
    sceneOptionTable().off[bitField(field)].set(value, !on);
}

// Bits the text does not name are cleared, not kept.
void parseSceneOptions(const std::string& text) { sceneOptionTable() = parseSceneOptionText(text); }

std::string formatSceneOptions() { return formatSceneOptionTable(sceneOptionTable()); }
