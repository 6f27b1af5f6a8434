/*
 * Lays out labelled tiles of packed RGB as a grid and writes the grid as a PNG. Every cell takes
 * the size of the widest and the tallest tile, plus a label strip and a gap. Each label's glyph
 * quads from HudFont are filled as light grey rectangles on a dark background, and each tile's
 * rows are copied in below its strip. tileFromBottomUp reverses the row order of a read-back frame
 * so that its rows can be copied top first.
 */
#include "contact_sheet.h"

#include <algorithm>

#include "renderer/hud_font.h"
#include "renderer/png_file.h"

namespace {

constexpr int LABEL_HEIGHT = 18;  // the strip above each tile
constexpr int LABEL_SCALE = 1;
// Pixels left to the right of and below each cell, and counted in the sheet's width and height.
constexpr int GAP = 2;

// Draws `text` in light grey at (x, y) of an RGB image, bar by bar.
void drawLabel(HudFont& font, std::vector<uint8_t>& image, int imageWidth, int imageHeight, int x, int y,
               const std::string& text) {
    int quads = 0;
    // layout hands back the glyph quads and their count through `quads`. Corner 0 is taken as the
    // low corner and corner 2 as the high one, so a quad with them the other way round fills
    // nothing.
    const HudQuad* q = font.layout(text, quads);
    for (int i = 0; i < quads; ++i) {
        const int x0 = x + static_cast<int>(q[i].corners[0].x) * LABEL_SCALE;
        const int y0 = y + static_cast<int>(q[i].corners[0].y) * LABEL_SCALE;
        const int x1 = x + static_cast<int>(q[i].corners[2].x) * LABEL_SCALE;
        const int y1 = y + static_cast<int>(q[i].corners[2].y) * LABEL_SCALE;
        // Both ranges are clamped to the image, so a label that runs past the sheet's edge is cut
        // off there.
        for (int py = std::max(y0, 0); py < std::min(y1, imageHeight); ++py)
            for (int px = std::max(x0, 0); px < std::min(x1, imageWidth); ++px)
                for (int c = 0; c < 3; ++c) image[3 * (static_cast<size_t>(py) * imageWidth + px) + c] = 230;
    }
}

} // namespace

bool writeContactSheet(const std::string& path, const std::vector<ContactTile>& tiles, int columns) {
    // Nothing is written for no tiles or fewer than one column.
    if (tiles.empty() || columns < 1) return false;
    int tileWidth = 0, tileHeight = 0;
    for (const ContactTile& t : tiles) {
        tileWidth = std::max(tileWidth, t.width);
        tileHeight = std::max(tileHeight, t.height);
    }
    // Rows round up: 5 tiles in 2 columns give 3 rows, the last holding one tile.
    const int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;
    const int cellWidth = tileWidth + GAP;
    const int cellHeight = tileHeight + LABEL_HEIGHT + GAP;
    const int width = columns * cellWidth;
    const int height = rows * cellHeight;
    // Every byte starts at 24, the dark background, which stays visible right of and below any
    // tile smaller than the largest.
    std::vector<uint8_t> image(static_cast<size_t>(width) * height * 3, 24);
    HudFont font;

    for (size_t i = 0; i < tiles.size(); ++i) {
        const ContactTile& t = tiles[i];
        const int left = static_cast<int>(i % columns) * cellWidth;
        const int top = static_cast<int>(i / columns) * cellHeight;
        // The label sits 3 pixels in from the cell's left edge and 4 pixels down inside its strip.
        drawLabel(font, image, width, height, left + 3, top + 4, t.label);
        for (int y = 0; y < t.height; ++y) {
            // `t.rgb` must hold at least width × height × 3 bytes, top row first.
            const uint8_t* from = t.rgb.data() + static_cast<size_t>(y) * t.width * 3;
            // The tile's row y lands LABEL_HEIGHT rows below the cell's top, at the cell's left
            // edge.
            uint8_t* to = image.data() + (static_cast<size_t>(top + LABEL_HEIGHT + y) * width + left) * 3;
            std::copy(from, from + static_cast<size_t>(t.width) * 3, to);
        }
    }
    return writeRgbPng(path, image.data(), width, height);
}

ContactTile tileFromBottomUp(const std::vector<uint8_t>& rgb, int width, int height, std::string label) {
    ContactTile tile;
    tile.width = width;
    tile.height = height;
    tile.label = std::move(label);
    tile.rgb.resize(static_cast<size_t>(width) * height * 3);
    const size_t row = static_cast<size_t>(width) * 3;
    // Tile row y comes from source row height − 1 − y: with height 3, tile row 0 is source row 2.
    for (int y = 0; y < height; ++y)
        std::copy(rgb.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row),
                  rgb.begin() + static_cast<std::ptrdiff_t>((height - y) * row), tile.rgb.begin() + y * row);
    return tile;
}
