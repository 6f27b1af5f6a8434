/*
 * Holds each scene field's value count and display-name tables, and converts a SceneCode to and
 * from its hex text. Each field becomes two lower-case hex digits in field order, and parsing
 * reverses this. FIELD_COUNTS is the single range table: parsing, sceneFieldCount and
 * sceneValueName all check values against it before reading a name table. shapeExponent separately
 * maps a SHAPE value to the exponent the block renderer uses.
 */
#include "game/scene_code.h"

#include <cstdio>

namespace {

// Value count per field, in SceneField order. PARTICLES and PARTICLES 2 have 65 values: 0 for no
// layer plus 64 styles stored as style + 1. HUE has 24 steps of 15 degrees. Each count must not
// exceed its name table's length, since sceneValueName indexes the table once the value is below
// the count. Each count must also stay at or below 256 so that values fit in two hex digits.
constexpr int FIELD_COUNTS[SCENE_FIELD_COUNT] = {4, 28, 24, 44, 65, 65, 38, 42, 24, 38, 31};

constexpr const char* FIELD_NAMES[SCENE_FIELD_COUNT] = {
    "MOOD",   "PALETTE", "HUE",   "BACKGROUND", "PARTICLES",  "PARTICLES 2",
    "SURFACE", "BLOCKS", "SHAPE", "FRAME",      "LOCK EFFECT",
};

constexpr const char* MOOD_NAMES[4] = {"NIGHT", "DUSK", "PALE", "COLORFUL"};

constexpr const char* PALETTE_NAMES[28] = {
    "ANALOGOUS",   "COMPLEMENTARY", "TRIADIC",      "MONOCHROME", "DUOTONE",
    "PASTEL RAINBOW", "SPLIT COMPLEMENT", "INK + ACCENT", "SUNSET RAMP", "JEWEL TONES",
    "NEON PAIR",   "EARTH",         "ICE",          "CANDY",      "TETRADIC",
    "GOLDEN ANGLE", "TWILIGHT",     "FOREST",       "AURORA",     "CORAL REEF",
    "SUNRISE",     "DEEP SEA",      "RETRO",        "CITRUS",     "BERRY",
    "VAPORWAVE",   "AUTUMN",        "PRIMARY",
};

constexpr const char* BACKGROUND_NAMES[44] = {
    "GRADIENT",   "HALO",       "HORIZON",   "NEBULA",      "VOID",      "AURORA SKY",
    "BANDS",      "SPOTLIGHT",  "GRID",      "HILLS",       "CONIC",     "STARFIELD",
    "DUAL GLOW",  "WAVES",      "CLOUDS",    "POLKA",       "DIAGONAL",  "SUNBURST",
    "RIPPLES",    "PLASMA",     "SEA",       "PEAKS",       "SHAFTS",    "HALO RING",
    "MOON",       "RIDGELINES", "CITY",      "COLOR MESH",  "ECLIPSE",   "CIRRUS",
    "CANYON",     "SWIRL",      "FOREST",    "ISOMETRIC",   "PLANET",    "DESERT",
    "ARCTIC",     "VOLCANO",    "ROSE WINDOW", "TEMPLE",    "JUNGLE",    "PAPER CUT",
    "BLUEPRINT",  "LIGHTHOUSE",
};

// Indexed by style, not by PARTICLES value, so sceneValueName subtracts one.
constexpr const char* PARTICLE_NAMES[PARTICLE_STYLE_COUNT] = {
    "GALAXY",     "TUNNEL",      "OCEAN",      "SPHERE",     "DRIFT",      "STREAMS",
    "WARP",       "CURTAINS",    "HALOS",      "HELIX",      "BOKEH",      "LATTICE",
    "FIREFLIES",  "RAIN",        "VORTEX",     "WAVEFORM",   "STARBURST",  "ORBITS",
    "CONFETTI",   "SNOWGLOBE",   "LADDER",     "FOUNTAIN",   "PETALS",     "CONSTELLATION",
    "TORUS",      "WALL",        "COMETS",     "SPARKLERS",  "BUBBLES",    "CUBE",
    "INFINITY",   "BEAT RINGS",  "PLASMA",     "MOIRE",      "SWARM",      "SPIRALS",
    "RIBBON",     "METEORS",     "SKYLINE",    "CORONA",     "DUNES",      "WIND",
    "FIRE",       "SEA",         "FIREWORKS",  "JELLYFISH",  "DANDELION",  "PENDULUMS",
    "KOI",        "LANTERNS",    "SNOWFALL",   "GEARS",      "SPIROGRAPH", "PULSE GRID",
    "BIRDS",      "BUTTERFLIES", "ATOMS",      "RAINDROPS",  "EMBERS",     "SUNFLOWER",
    "TENTACLES",  "MANDALA",     "SATELLITES", "NOTES",
};

// Entry 0 is "NONE" because SURFACE 0 means no surface.
constexpr const char* SURFACE_NAMES[38] = {
    "NONE",        "SMOKE",       "SILK",      "LAVA",         "CAUSTICS",  "INK",
    "GEOMETRY",    "AURORA",      "FOG",       "BEAMS",        "FLOW RINGS", "LIQUID",
    "SHADES",      "VORONOI",     "WATER",     "FACETS",       "HEXES",     "SHARDS",
    "MARBLE",      "TOPOGRAPHY",  "KALEIDOSCOPE", "RAIN RINGS", "TRUCHET",  "WEAVE",
    "HALFTONE",    "SAND",        "BRUSH",     "PRISM",        "OIL SLICK", "LACE",
    "MOSAIC",      "ZEBRA",       "FROST",     "CRACKLE",      "LEAF SHADOWS", "DRIPS",
    "CIRCUITRY",   "DAPPLE",
};

constexpr const char* BLOCK_NAMES[42] = {
    "GLASS",    "SOLID",   "WIRE",    "LANTERN",  "INSET",   "DOTS",    "CRYSTAL",
    "SPLIT",    "HOLO",    "GRADIENT", "DOUBLE",  "NEON",    "CIRCUIT", "FROSTED",
    "CHECKER",  "RINGS",   "BEVEL",   "PIXEL",    "STRIPES", "CORE",    "HATCH",
    "BREATH",   "KINTSUGI", "TERRAZZO", "CANDY",  "ENAMEL",  "PILLOW",  "SCALES",
    "WAFFLE",   "OPAL",    "STAINED", "PAPER",    "GUMMY",   "BRUSHED", "GLAZE",
    "MARBLE",   "WOOD",    "STITCH",  "STUDS",    "CARBON",  "VELVET",  "LED",
};

constexpr const char* SHAPE_NAMES[24] = {
    "CUBE",   "ROUNDED", "ORB",     "GEM",    "CHAMFER", "PILLOW",  "TILE",    "COIN",
    "OCTAGON", "HEX",    "DIAMOND", "DOME",   "CROSS",   "STAR",    "HEART",   "DROP",
    "FLOWER", "RING",    "PYRAMID", "CAPSULE", "SHIELD", "BLOB",    "TRIANGLE", "ZIGGURAT",
};

constexpr const char* FRAME_NAMES[38] = {
    "OUTLINE",   "CORNERS",     "WELL",      "FLOOR",     "GRID",      "NONE",
    "PILLARS",   "DOUBLE",      "DOTTED",    "GLOW BASE", "TOP + BOTTOM", "TICKS",
    "SIDE FADE", "UNDERLINE",   "CORNER DOTS", "RAILS",   "DASHED",    "DOT PILLARS",
    "BRACKETS",  "ARCH",        "RULER",     "CHEVRONS",  "BEADS",     "NEON TUBE",
    "ZIGZAG",    "LATTICE",     "ORBIT",     "PEDESTAL",  "FILMSTRIP", "PIANO",
    "VINES",     "CIRCUIT",     "CRENELS",   "WAVES",     "STARS",     "LANTERNS",
    "BRACES",    "SCANNER",
};

constexpr const char* LOCK_EFFECT_NAMES[31] = {
    "POP",      "AFTERGLOW", "BOUNCE",  "SQUASH",   "GROW",     "PRESS",   "TWINKLE",
    "RIPPLE",   "CASCADE",   "EMBER",   "HUE SHIFT", "SHOCKWAVE", "SPARKS", "MAGNET",
    "JELLY",    "FLIP",      "INK",     "SHIMMER",  "FROST",    "DUST",    "HEARTBEAT",
    "SPLASH",   "STAMP",     "PETALS",  "BLOOM",    "ROW WAVE", "SPIN",    "CONFETTI",
    "DRIP",     "ECHO",      "AURA",
};

// Returns -1 for any non-hex character, which parseSceneCode treats as a failed parse.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// Returns 0 for an unknown field, so sceneValueName rejects every value of that field.
int sceneFieldCount(int field) {
    if (field < 0 || field >= SCENE_FIELD_COUNT) return 0;
    return FIELD_COUNTS[field];
}

const char* sceneFieldName(int field) {
    if (field < 0 || field >= SCENE_FIELD_COUNT) return "?";
    return FIELD_NAMES[field];
}

const char* particleStyleName(int style) {
    if (style < 0 || style >= PARTICLE_STYLE_COUNT) return "?";
    return PARTICLE_NAMES[style];
}

// The bound 31 equals the LOCK EFFECT count in FIELD_COUNTS.
const char* lockEffectName(int value) {
    if (value < 0 || value >= 31) return "?";
    return LOCK_EFFECT_NAMES[value];
}

// The value is checked against the field's count first, so no table is read past its end, and an
// unknown field (count 0) always gives "?".
std::string sceneValueName(int field, int value) {
    if (value < 0 || value >= sceneFieldCount(field)) return "?";
    switch (field) {
        case FIELD_MOOD: return MOOD_NAMES[value];
        case FIELD_PALETTE: return PALETTE_NAMES[value];
        // Integer degrees: value 5 gives 5 * 360 / 24 = 75.
        case FIELD_HUE: return std::to_string(value * 360 / 24);
        case FIELD_BACKGROUND: return BACKGROUND_NAMES[value];
        case FIELD_PARTICLES:
        // Value 1 gives PARTICLE_NAMES[0], "GALAXY".
        case FIELD_PARTICLES_2: return value == 0 ? "NONE" : PARTICLE_NAMES[value - 1];
        case FIELD_SURFACE: return SURFACE_NAMES[value];
        case FIELD_BLOCKS: return BLOCK_NAMES[value];
        case FIELD_SHAPE: return SHAPE_NAMES[value];
        case FIELD_FRAME: return FRAME_NAMES[value];
        // Only LOCK EFFECT reaches here, since out-of-range fields already returned "?".
        default: return LOCK_EFFECT_NAMES[value];
    }
}

// In-range values give exactly two digits each, e.g. MOOD 3 then PALETTE 27 begins "031b". A value
// above 255 prints more digits, and a negative one prints its unsigned wrap, so only in-range
// codes give 22 characters that parse back.
std::string sceneCodeString(const SceneCode& code) {
    std::string text;
    // 16 bytes hold the 8 hex digits of any 32-bit value plus the terminator.
    char pair[16];
    for (int field = 0; field < SCENE_FIELD_COUNT; ++field) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(code[field]));
        text += pair;
    }
    return text;
}

bool parseSceneCode(std::string_view text, SceneCode& out) {
    // The length check comes first so that reading text[2 * field + 1] stays in bounds.
    if (text.size() != 2 * SCENE_FIELD_COUNT) return false;
    for (int field = 0; field < SCENE_FIELD_COUNT; ++field) {
        int high = hexDigit(text[2 * field]);
        int low = hexDigit(text[2 * field + 1]);
        if (high < 0 || low < 0) return false;
        // "1b" gives 16 * 1 + 11 = 27.
        int value = 16 * high + low;
        // Rejects values at or above the count, e.g. "ff" for MOOD.
        if (value >= FIELD_COUNTS[field]) return false;
        // Fields are written as they are parsed, so on a later failure the earlier fields are
        // already changed.
        out[field] = value;
    }
    // A second layer without a first cannot exist: "00" for PARTICLES with "05" for PARTICLES 2
    // still parses, but both end as 0.
    if (out[FIELD_PARTICLES] == 0) out[FIELD_PARTICLES_2] = 0;
    return true;
}

// A SHAPE value not listed, including CUBE and any out-of-range value, gets 24. The lower
// exponents given to the other values (down to 1.35) set how the block's superellipsoid is curved.
// ROUNDED returns the caller's roundness, which defaults to 4 in Scene.
float shapeExponent(int shape, float roundness) {
    switch (shape) {
        case 1: return roundness;  // ROUNDED
        case 2: case 19: case 22: return 2.0f;
        case 3: case 10: case 13: return 1.35f;
        case 5: case 17: case 20: return 4.0f;
        case 6: case 18: return 7.0f;
        case 7: case 11: case 14: case 15: case 16: case 21: return 2.5f;
        case 8: case 9: return 5.0f;
        case 23: return 10.0f;
        default: return 24.0f;
    }
}
