// The switched-off options: option values the scene generator never picks, kept
// in one process-wide table that is loaded from the options text compiled into
// the program on first use, and the "FIELD VALUE" text format of that table.
#pragma once

#include <array>
#include <bitset>
#include <string>
#include <string_view>

#include "game/scene_code.h"

// One bit set per SceneCode field; a set bit switches the value off. PARTICLES 2
// shares the PARTICLES bits; the HUE and PARTICLES 2 sets stay clear.
struct SceneOptionTable {
    std::array<std::bitset<65>, SCENE_FIELD_COUNT> off;

    bool operator==(const SceneOptionTable&) const = default;
};

// The process-wide table, created and loaded from the compiled-in text on first use.
SceneOptionTable& sceneOptionTable();

// True for an in-range value of any field but HUE, except the "none" value 0 of
// PARTICLES, PARTICLES 2 and SURFACE.
bool isSwitchableOption(int field, int value);
// False only for a switchable value that is switched off.
bool isOptionOn(int field, int value);
void setOptionOn(int field, int value, bool on);

// Replaces the whole table with the text's content; unknown lines are reported
// on standard error.
void parseSceneOptions(const std::string& text);
std::string formatSceneOptions();

// The text and table forms without touching the process-wide table.
SceneOptionTable parseSceneOptionText(std::string_view text);
std::string formatSceneOptionTable(const SceneOptionTable& table);

// The content of src/scene-options.txt at build time.
std::string_view compiledSceneOptionsText();
