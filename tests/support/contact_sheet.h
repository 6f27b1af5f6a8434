// Contact sheets for reviewers: many small frames in one labelled PNG, such as
// every background style side by side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ContactTile {
    std::vector<uint8_t> rgb;  // packed RGB rows, top row first
    int width = 0;
    int height = 0;
    std::string label;         // printable ASCII, e.g. "11 STARFIELD"
};

// The tiles in rows of `columns`, each with its label on a dark strip above it,
// written as an RGB PNG; false when it cannot be written.
bool writeContactSheet(const std::string& path, const std::vector<ContactTile>& tiles, int columns);

// Turns a read-back frame (bottom row first, as grabFrame gives it) into a tile.
ContactTile tileFromBottomUp(const std::vector<uint8_t>& rgb, int width, int height, std::string label);
