#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/input.h"

namespace {

// One frame at 60 Hz, the step used unless a case gives its own dt.
constexpr float FRAME = 1.0f / 60.0f;

// Names in InputAction's index order, so downNames can print the actions down by index; the array
// is sized by INPUT_ACTION_COUNT, so a new action needs a name here in the same place.
const char* const actionNames[INPUT_ACTION_COUNT] = {
    "MoveLeft",   "MoveRight", "SoftDrop", "HardDrop",   "RotateCw",   "RotateCcw",
    "Hold",       "SlowMotion", "Pause",   "NextSong",   "NewScene",   "Fullscreen",
    "Quit",       "Help",      "SeekBack", "SeekForward", "DebugLines", "DebugChargeSlowMotion",
};

// The actions down, by name in index order, separated by spaces.
std::string downNames(const InputState& in) {
    // Builds a string such as "MoveLeft Pause", which is empty when nothing is down; cases compare
    // it whole, so both the order and the spacing matter.
    std::string names;
    for (int i = 0; i < INPUT_ACTION_COUNT; ++i) {
        if (!in.down[static_cast<size_t>(i)]) continue;
        if (!names.empty()) names += ' ';
        names += actionNames[i];
    }
    return names;
}

// KeySet is indexed by GLFW key code, so every listed code is set as held for the frame.
KeySet keysOf(const std::vector<int>& codes) {
    KeySet keys;
    for (int code : codes) keys.set(static_cast<size_t>(code));
    return keys;
}

// A US layout: the letter keys print their own letter.
const char* usKeyName(int key, int) {
    // Each letter is followed by a NUL, so letter i starts at offset 2*i; for example C gives
    // names + 4, which reads "c". Keys outside A to Z get null, as a key without a printed name
    // would.
    static const char names[] = "a\0b\0c\0d\0e\0f\0g\0h\0i\0j\0k\0l\0m\0"
                                "n\0o\0p\0q\0r\0s\0t\0u\0v\0w\0x\0y\0z";
    return key >= GLFW_KEY_A && key <= GLFW_KEY_Z ? names + 2 * (key - GLFW_KEY_A) : nullptr;
}

// A French layout: A and Q, Z and W swapped, M on the US semicolon key.
const char* frenchKeyName(int key, int scancode) {
    // Keys are GLFW codes, which name the US key at that place; any key not switched here falls
    // back to the US names.
    switch (key) {
    case GLFW_KEY_Q: return "a";
    case GLFW_KEY_A: return "q";
    case GLFW_KEY_W: return "z";
    case GLFW_KEY_Z: return "w";
    case GLFW_KEY_SEMICOLON: return "m";
    case GLFW_KEY_M: return ",";
    default: return usKeyName(key, scancode);
    }
}

// An InputState with its letters mapped for the US layout, which most cases start from.
InputState usInput() {
    InputState in;
    in.letterKeys = mapLetterKeys(usKeyName);
    return in;
}

// One frame of input, with the listed keys held, the pad state (null when none is read) and the
// frame time.
void frame(InputState& in, const std::vector<int>& keys, const GLFWgamepadstate* pad = nullptr,
           float dt = FRAME) {
    in.step(keysOf(keys), pad, dt);
}

// A pad at rest: sticks centred, triggers released.
GLFWgamepadstate restingPad() {
    GLFWgamepadstate pad{};
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] = -1.0f;
    pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] = -1.0f;
    return pad;
}

GLFWgamepadstate padWith(int button) {
    GLFWgamepadstate pad = restingPad();
    pad.buttons[button] = GLFW_PRESS;
    return pad;
}

// The action's count in each of `frames` frames of holding `keys`, as digits.
std::string countsWhileHeld(InputState& in, const std::vector<int>& keys, InputAction action,
                            int frames, float dt = FRAME) {
    std::string counts;
    for (int i = 0; i < frames; ++i) {
        frame(in, keys, nullptr, dt);
        counts += std::to_string(in.counted(action));
    }
    return counts;
}

// poll's keyboard in the tests.
KeySet fakeKeys;
int readFakeKey(GLFWwindow*, int key) {
    EXPECT_TRUE(key >= GLFW_KEY_SPACE && key <= GLFW_KEY_LAST) << key;
    return fakeKeys[static_cast<size_t>(key)] ? GLFW_PRESS : GLFW_RELEASE;
}

} // namespace

// A fresh state has no pad chosen (id -1), counts its pad as mapped, starts on the keyboard and
// has no action down.
TEST(InputState, StartsWithNoGamepadAndNothingDown) {
    InputState in;
    EXPECT_EQ(in.gamepadId, -1);
    EXPECT_TRUE(in.gamepadMapped);
    EXPECT_FALSE(in.usingGamepad);
    EXPECT_EQ(downNames(in), "");
}

TEST(InputRepeat, AtSixtyHertz) {
    const struct {
        const char* name;
        std::vector<int> keys;
        InputAction action;
        std::string counts;  // one digit per frame, the press first
    } cases[] = {
        // 0.13 s delay and one 0.033 s interval: the frame crossing the delay already
        // adds to the repeat time, so the first repeat comes at 9 frames, 0.15 s.
        {"LEFT", {GLFW_KEY_LEFT}, InputAction::MoveLeft, "1000000001010101010101010"},
        {"letter A", {GLFW_KEY_A}, InputAction::MoveLeft, "1000000001010101010101010"},
        // No delay: a count every second frame.
        {"DOWN", {GLFW_KEY_DOWN}, InputAction::SoftDrop, "1010101010101010101010101"},
        // Every action repeats, also those the game takes only as presses.
        {"SPACE", {GLFW_KEY_SPACE}, InputAction::HardDrop, "1000000001010101010101010"},
    };
    // A fresh state per case, so no hold or repeat time carries over from the case before.
    for (const auto& c : cases) {
        InputState in = usInput();
        EXPECT_EQ(countsWhileHeld(in, c.keys, c.action, 25), c.counts) << c.name;
    }
}

// Runs for 3 s, which is 180 frames. The press frame must count exactly 1, and no frame may count
// more than 1 at 60 Hz. For LEFT, the total should be near 1 + (3 - 0.13) / 0.033, about 88; for
// the seeks it should be near 1 + 2.65 / 0.2, about 14.
TEST(InputRepeat, FirstRepeatAfterTheDelayThenEveryInterval) {
    const struct {
        const char* name;
        std::vector<int> keys;
        InputAction action;
        float delay, interval;
    } cases[] = {
        {"LEFT", {GLFW_KEY_LEFT}, InputAction::MoveLeft, 0.13f, 0.033f},
        {"DOWN", {GLFW_KEY_DOWN}, InputAction::SoftDrop, 0.0f, 0.033f},
        {"X", {GLFW_KEY_X}, InputAction::RotateCw, 0.13f, 0.033f},
        {"CTRL+SHIFT+LEFT", {GLFW_KEY_LEFT_CONTROL, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_LEFT},
         InputAction::SeekBack, 0.35f, 0.2f},
        {"CTRL+SHIFT+RIGHT", {GLFW_KEY_RIGHT_CONTROL, GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_RIGHT},
         InputAction::SeekForward, 0.35f, 0.2f},
    };
    const float seconds = 3.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputState in = usInput();
        std::vector<float> repeats;  // frame times of the repeats
        int total = 0;
        for (int i = 0; i * FRAME < seconds; ++i) {
            frame(in, c.keys);
            const int n = in.counted(c.action);
            if (i == 0) EXPECT_EQ(n, 1) << "the press";
            else if (n > 0) repeats.push_back(static_cast<float>(i) * FRAME);
            EXPECT_LE(n, 1) << "frame " << i;
            total += n;
        }
        ASSERT_FALSE(repeats.empty());
        // Within a frame or two of delay + interval: the crossing frame counts whole.
        EXPECT_GE(repeats[0], c.delay + c.interval - 2 * FRAME);
        EXPECT_LE(repeats[0], c.delay + c.interval + FRAME);
        for (size_t i = 1; i < repeats.size(); ++i) {
            EXPECT_NEAR(repeats[i] - repeats[i - 1], c.interval, FRAME + 1e-4f) << i;
        }
        // And no drift over a long hold.
        EXPECT_NEAR(total, 1 + (seconds - c.delay) / c.interval, 1.5);
    }
}

TEST(InputRepeat, LongFramesCarrySeveralCounts) {
    const struct {
        float dt;
        int atLeast;
    } cases[] = {{0.07f, 2}, {0.1f, 3}};
    for (const auto& c : cases) {
        InputState in = usInput();
        countsWhileHeld(in, {GLFW_KEY_LEFT}, InputAction::MoveLeft, 20);  // past the delay
        frame(in, {GLFW_KEY_LEFT}, nullptr, c.dt);
        EXPECT_GE(in.counted(InputAction::MoveLeft), c.atLeast) << c.dt;
    }
}

// At 60, 144 and 10 frames a second, that is 120, 288 and 20 frames; the totals may differ by only
// a few counts, so repeats are paid by time, not per frame.
TEST(InputRepeat, HoldingGoesAsFarAtAnyFrameRate) {
    // Two seconds of LEFT at 60, 144 and 10 frames per second.
    int totals[3] = {};
    const float rates[3] = {60.0f, 144.0f, 10.0f};
    for (int r = 0; r < 3; ++r) {
        InputState in = usInput();
        const int frames = static_cast<int>(std::lround(2.0f * rates[r]));
        for (int i = 0; i < frames; ++i) {
            frame(in, {GLFW_KEY_LEFT}, nullptr, 1.0f / rates[r]);
            totals[r] += in.counted(InputAction::MoveLeft);
        }
    }
    EXPECT_NEAR(totals[1], totals[0], 2);
    EXPECT_NEAR(totals[2], totals[0], 3);
}

// LEFT and A both map to MoveLeft, so passing the hold from one key to the other is no new press.
// After 22 frames, about 0.37 s, the hold time has kept growing past 0.3.
TEST(InputRepeat, ReleaseStartsOverAndAnotherKeyOfTheActionIsNoNewPress) {
    InputState in = usInput();
    countsWhileHeld(in, {GLFW_KEY_LEFT}, InputAction::MoveLeft, 20);
    frame(in, {GLFW_KEY_LEFT, GLFW_KEY_A});
    frame(in, {GLFW_KEY_A});  // LEFT let go, A still held: the same hold goes on
    EXPECT_FALSE(in.pressed(InputAction::MoveLeft));
    EXPECT_GT(in.heldTime[InputState::index(InputAction::MoveLeft)], 0.3f);

    // On the release frame the action is up and counts nothing, while wasDown still reports the
    // frame before; the next hold starts over with its own press and its own delay.
    frame(in, {});
    EXPECT_FALSE(in.down[InputState::index(InputAction::MoveLeft)]);
    EXPECT_EQ(in.counted(InputAction::MoveLeft), 0);
    EXPECT_TRUE(in.wasDown[InputState::index(InputAction::MoveLeft)]);

    EXPECT_EQ(countsWhileHeld(in, {GLFW_KEY_LEFT}, InputAction::MoveLeft, 10), "1000000001");
}

// SHIFT alone reports Hold only on the frame it is released, and only if no arrow or CTRL joined
// it during that hold. CTRL with SHIFT turns the arrows into seeks. A letter key leaves the SHIFT
// tap intact, so SHIFT+A gives MoveLeft and then Hold.
TEST(InputShift, TapIsHoldOnReleaseAndModifierNever) {
    const int SHIFT = GLFW_KEY_LEFT_SHIFT, CTRL = GLFW_KEY_LEFT_CONTROL;
    const struct {
        const char* name;
        std::vector<std::vector<int>> frames;
        std::vector<std::string> down;  // downNames after each frame
    } cases[] = {
        {"SHIFT alone", {{SHIFT}, {SHIFT}, {}, {}}, {"", "", "Hold", ""}},
        {"right SHIFT alone", {{GLFW_KEY_RIGHT_SHIFT}, {}}, {"", "Hold"}},
        {"SHIFT+LEFT",
         {{SHIFT}, {SHIFT, GLFW_KEY_LEFT}, {SHIFT}, {}},
         {"", "MoveLeft", "", ""}},
        {"LEFT first, then SHIFT",
         {{GLFW_KEY_LEFT}, {GLFW_KEY_LEFT, SHIFT}, {}},
         {"MoveLeft", "MoveLeft", ""}},
        {"SHIFT+CTRL", {{SHIFT, CTRL}, {SHIFT}, {}}, {"", "", ""}},
        {"CTRL+LEFT without SHIFT", {{CTRL, GLFW_KEY_LEFT}, {}}, {"MoveLeft", ""}},
        {"CTRL+SHIFT+LEFT",
         {{CTRL, SHIFT}, {CTRL, SHIFT, GLFW_KEY_LEFT}, {CTRL, SHIFT}, {CTRL}, {}},
         {"", "SeekBack", "", "", ""}},
        {"right CTRL+right SHIFT+RIGHT",
         {{GLFW_KEY_RIGHT_CONTROL, GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_RIGHT}, {}},
         {"SeekForward", ""}},
        {"CTRL+SHIFT+LEFT then SHIFT+LEFT in one hold",
         {{CTRL, SHIFT, GLFW_KEY_LEFT}, {SHIFT, GLFW_KEY_LEFT}, {}},
         {"SeekBack", "MoveLeft", ""}},
        {"a combined hold does not spoil the next tap",
         {{SHIFT, GLFW_KEY_RIGHT}, {}, {SHIFT}, {}},
         {"MoveRight", "", "", "Hold"}},
        // Only CTRL and the arrows make SHIFT a modifier.
        {"SHIFT with a letter", {{SHIFT, GLFW_KEY_A}, {}}, {"MoveLeft", "Hold"}},
        {"C and the tap at once", {{SHIFT, GLFW_KEY_C}, {GLFW_KEY_C}}, {"Hold", "Hold"}},
    };
    for (const auto& c : cases) {
        InputState in = usInput();
        ASSERT_EQ(c.frames.size(), c.down.size()) << c.name;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            frame(in, c.frames[i]);
            EXPECT_EQ(downNames(in), c.down[i]) << c.name << ", frame " << i;
        }
    }
}

// The Hold from a tap is a press counted once, on the release frame only.
TEST(InputShift, TapIsOnePress) {
    InputState in = usInput();
    frame(in, {GLFW_KEY_LEFT_SHIFT});
    frame(in, {});
    EXPECT_TRUE(in.pressed(InputAction::Hold));
    EXPECT_EQ(in.counted(InputAction::Hold), 1);
    frame(in, {});
    EXPECT_EQ(in.counted(InputAction::Hold), 0);
}

// When both directions are held, only the one pressed last counts. When both start on the same
// frame, MoveRight wins; for example LEFT+RIGHT from rest gives "00" for left and "10" for right.
TEST(InputDirections, NewerDirectionWins) {
    const int L = GLFW_KEY_LEFT, R = GLFW_KEY_RIGHT;
    const struct {
        const char* name;
        std::vector<std::vector<int>> frames;
        std::string left, right;  // counts of MoveLeft and MoveRight per frame
    } cases[] = {
        {"LEFT, then RIGHT as well", {{L}, {L}, {L, R}, {L, R}, {L}}, "10000", "00100"},
        {"RIGHT, then LEFT as well", {{R}, {L, R}, {L, R}}, "010", "100"},
        {"both in one frame: MoveLeft gives way", {{L, R}, {L, R}}, "00", "10"},
        {"letters too", {{GLFW_KEY_D}, {GLFW_KEY_D, GLFW_KEY_A}}, "01", "10"},
    };
    for (const auto& c : cases) {
        InputState in = usInput();
        std::string left, right;
        for (const auto& keys : c.frames) {
            frame(in, keys);
            left += std::to_string(in.counted(InputAction::MoveLeft));
            right += std::to_string(in.counted(InputAction::MoveRight));
        }
        EXPECT_EQ(left, c.left) << c.name;
        EXPECT_EQ(right, c.right) << c.name;
    }
}

TEST(InputDirections, NewerDirectionKeepsRepeatingWhileBothHeld) {
    InputState in = usInput();
    // Thirty frames carry LEFT into its repeat phase, so the next check sees that the later RIGHT
    // takes over the repeats and LEFT stays silent.
    countsWhileHeld(in, {GLFW_KEY_LEFT}, InputAction::MoveLeft, 30);
    int left = 0, right = 0;
    for (int i = 0; i < 30; ++i) {
        frame(in, {GLFW_KEY_LEFT, GLFW_KEY_RIGHT});
        left += in.counted(InputAction::MoveLeft);
        right += in.counted(InputAction::MoveRight);
    }
    EXPECT_EQ(left, 0);
    EXPECT_GE(right, 10);
}

// mapLetterKeys returns one GLFW code per letter, indexed by letter minus 'a'. Where the callback
// names nothing, each letter keeps its own A to Z code. On the French layout, 'a' sits on the Q
// key and 'm' on the semicolon key.
TEST(InputLetters, FollowThePrintedName) {
    const std::array<int, 26> us = mapLetterKeys(usKeyName);
    const std::array<int, 26> none = mapLetterKeys([](int, int) -> const char* { return nullptr; });
    const std::array<int, 26> french = mapLetterKeys(frenchKeyName);
    for (int i = 0; i < 26; ++i) {
        const auto k = static_cast<size_t>(i);
        EXPECT_EQ(us[k], GLFW_KEY_A + i);
        EXPECT_EQ(none[k], GLFW_KEY_A + i);  // no names: the capital letter's code
    }
    EXPECT_EQ(french['a' - 'a'], GLFW_KEY_Q);
    EXPECT_EQ(french['q' - 'a'], GLFW_KEY_A);
    EXPECT_EQ(french['z' - 'a'], GLFW_KEY_W);
    EXPECT_EQ(french['w' - 'a'], GLFW_KEY_Z);
    EXPECT_EQ(french['m' - 'a'], GLFW_KEY_SEMICOLON);
}

TEST(InputLetters, AsksCodes32To96AndTakesSingleLowercaseLettersOnly) {
    // Static, so the lambda can record into it without a capture; it is cleared first in case the
    // test runs again.
    static std::vector<int> asked;
    asked.clear();
    const std::array<int, 26> keys = mapLetterKeys([](int key, int scancode) -> const char* {
        EXPECT_EQ(scancode, 0);
        asked.push_back(key);
        switch (key) {
        case GLFW_KEY_APOSTROPHE: return "a";
        case GLFW_KEY_GRAVE_ACCENT: return "a";  // the later code wins
        case GLFW_KEY_COMMA: return "B";         // not lowercase
        case GLFW_KEY_PERIOD: return "cc";       // not a single letter
        case GLFW_KEY_SLASH: return "\xc3\xa9";  // é
        case GLFW_KEY_0: return "";
        case GLFW_KEY_SPACE: return "d";
        case GLFW_KEY_WORLD_1: return "e";  // 161: never asked
        default: return nullptr;
        }
    });
    // The callback must be asked for codes 32 to 96 exactly once each, in ascending order and with
    // scancode 0. A name is taken only if it is a single lowercase ASCII letter, so "B", "cc", the
    // two-byte string and "" leave b and c on their own keys. WORLD_1 is never asked, so e stays
    // on E.
    std::vector<int> expected;
    for (int code = 32; code <= 96; ++code) expected.push_back(code);
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(keys['a' - 'a'], GLFW_KEY_GRAVE_ACCENT);
    EXPECT_EQ(keys['b' - 'a'], GLFW_KEY_B);
    EXPECT_EQ(keys['c' - 'a'], GLFW_KEY_C);
    EXPECT_EQ(keys['d' - 'a'], GLFW_KEY_SPACE);
    EXPECT_EQ(keys['e' - 'a'], GLFW_KEY_E);
}

TEST(InputPoll, ReadsEachKeyOfTheTableOnAFrenchLayout) {
    const struct {
        std::vector<int> keys;  // GLFW codes, which name the US key at that place
        const char* down;
    } cases[] = {
        {{GLFW_KEY_LEFT}, "MoveLeft"},
        {{GLFW_KEY_RIGHT}, "MoveRight"},
        {{GLFW_KEY_DOWN}, "SoftDrop"},
        {{GLFW_KEY_SPACE}, "HardDrop"},
        {{GLFW_KEY_UP}, "RotateCw"},
        {{GLFW_KEY_ESCAPE}, "Pause"},
        {{GLFW_KEY_TAB}, "NextSong"},
        {{GLFW_KEY_PAGE_DOWN}, "NextSong"},
        {{GLFW_KEY_ENTER}, "NextSong"},
        {{GLFW_KEY_F11}, "Fullscreen"},
        {{GLFW_KEY_Q}, "MoveLeft"},  // prints "a"
        {{GLFW_KEY_D}, "MoveRight"},
        {{GLFW_KEY_S}, "SoftDrop"},
        {{GLFW_KEY_Z}, "HardDrop"},  // prints "w"
        {{GLFW_KEY_X}, "RotateCw"},
        {{GLFW_KEY_K}, "RotateCw"},
        {{GLFW_KEY_W}, "RotateCcw"},  // prints "z"
        {{GLFW_KEY_J}, "RotateCcw"},
        {{GLFW_KEY_C}, "Hold"},
        {{GLFW_KEY_V}, "SlowMotion"},
        {{GLFW_KEY_E}, "SlowMotion"},
        {{GLFW_KEY_P}, "Pause"},
        {{GLFW_KEY_N}, "NextSong"},
        {{GLFW_KEY_T}, "NewScene"},
        {{GLFW_KEY_F}, "Fullscreen"},
        {{GLFW_KEY_A}, "Quit"},  // prints "q"
        {{GLFW_KEY_H}, "Help"},
        {{GLFW_KEY_L}, "DebugLines"},
        {{GLFW_KEY_B}, "DebugChargeSlowMotion"},
        {{GLFW_KEY_RIGHT_CONTROL, GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_LEFT}, "SeekBack"},
        {{GLFW_KEY_LEFT_CONTROL, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT}, "SeekForward"},
        // Keys of no action.
        {{GLFW_KEY_SEMICOLON}, ""},  // prints "m"
        {{GLFW_KEY_M}, ""},
        {{GLFW_KEY_G}, ""},
        {{GLFW_KEY_KP_ENTER}, ""},
        {{GLFW_KEY_LEFT_ALT}, ""},
        {{GLFW_KEY_LEFT_CONTROL}, ""},
        {{GLFW_KEY_RIGHT_SHIFT}, ""},
    };
    // poll reads every key through readKey and passes the frame time on; keyboard input alone
    // never switches to the pad. The Ctrl+Shift seeks use the modifiers from either side.
    for (const auto& c : cases) {
        InputState in;
        in.letterKeys = mapLetterKeys(frenchKeyName);
        in.readKey = readFakeKey;
        fakeKeys = keysOf(c.keys);
        in.poll(FRAME);
        EXPECT_EQ(downNames(in), c.down) << c.keys[0];
        EXPECT_FALSE(in.usingGamepad);
    }
}

// The mapped pad layout: the face buttons rotate, Y changes the scene, both bumpers hold, and
// either trigger past 0.5 (not at 0.5) gives slow motion. The left stick press and the guide
// button map to nothing.
TEST(InputGamepad, StandardLayoutControls) {
    const int LX = GLFW_GAMEPAD_AXIS_LEFT_X, LY = GLFW_GAMEPAD_AXIS_LEFT_Y;
    const struct {
        const char* name;
        std::vector<int> buttons;
        std::vector<std::pair<int, float>> axes;
        const char* down;
    } cases[] = {
        {"at rest", {}, {}, ""},
        {"d-pad left", {GLFW_GAMEPAD_BUTTON_DPAD_LEFT}, {}, "MoveLeft"},
        {"d-pad right", {GLFW_GAMEPAD_BUTTON_DPAD_RIGHT}, {}, "MoveRight"},
        {"d-pad down", {GLFW_GAMEPAD_BUTTON_DPAD_DOWN}, {}, "SoftDrop"},
        {"d-pad up", {GLFW_GAMEPAD_BUTTON_DPAD_UP}, {}, "HardDrop"},
        {"A", {GLFW_GAMEPAD_BUTTON_A}, {}, "RotateCw"},
        {"B", {GLFW_GAMEPAD_BUTTON_B}, {}, "RotateCcw"},
        {"X", {GLFW_GAMEPAD_BUTTON_X}, {}, "RotateCcw"},
        {"Y", {GLFW_GAMEPAD_BUTTON_Y}, {}, "NewScene"},
        {"LB", {GLFW_GAMEPAD_BUTTON_LEFT_BUMPER}, {}, "Hold"},
        {"RB", {GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER}, {}, "Hold"},
        {"BACK", {GLFW_GAMEPAD_BUTTON_BACK}, {}, "NextSong"},
        {"START", {GLFW_GAMEPAD_BUTTON_START}, {}, "Pause"},
        {"right stick press", {GLFW_GAMEPAD_BUTTON_RIGHT_THUMB}, {}, "Help"},
        {"left stick press", {GLFW_GAMEPAD_BUTTON_LEFT_THUMB}, {}, ""},
        {"guide", {GLFW_GAMEPAD_BUTTON_GUIDE}, {}, ""},
        {"whole d-pad",
         {GLFW_GAMEPAD_BUTTON_DPAD_UP, GLFW_GAMEPAD_BUTTON_DPAD_RIGHT,
          GLFW_GAMEPAD_BUTTON_DPAD_DOWN, GLFW_GAMEPAD_BUTTON_DPAD_LEFT},
         {},
         "MoveLeft MoveRight SoftDrop HardDrop"},
        {"LT past half", {}, {{GLFW_GAMEPAD_AXIS_LEFT_TRIGGER, 0.6f}}, "SlowMotion"},
        {"RT past half", {}, {{GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER, 0.51f}}, "SlowMotion"},
        {"LT at half", {}, {{GLFW_GAMEPAD_AXIS_LEFT_TRIGGER, 0.5f}}, ""},
        // Left stick (y downwards): sideways beyond 0.5 when mostly sideways; down
        // beyond 0.5 and up beyond 0.8 when at least as far as sideways.
        {"stick left", {}, {{LX, -0.6f}, {LY, 0.3f}}, "MoveLeft"},
        {"stick left and down", {}, {{LX, -0.9f}, {LY, 0.6f}}, "MoveLeft"},
        {"stick right", {}, {{LX, 0.9f}, {LY, -0.85f}}, "MoveRight"},
        {"stick half right", {}, {{LX, 0.5f}}, ""},
        {"stick down", {}, {{LX, -0.55f}, {LY, 0.6f}}, "SoftDrop"},
        {"stick diagonally down", {}, {{LX, 0.6f}, {LY, 0.6f}}, "SoftDrop"},
        {"stick half down", {}, {{LY, 0.5f}}, ""},
        {"stick up", {}, {{LX, 0.8f}, {LY, -0.81f}}, "HardDrop"},
        {"stick not quite up", {}, {{LY, -0.79f}}, ""},
        {"stick diagonally up", {}, {{LX, -0.9f}, {LY, -0.9f}}, "HardDrop"},
    };
    // Each case starts from a resting pad, so a listed axis or button is the only control moved.
    for (const auto& c : cases) {
        InputState in = usInput();
        GLFWgamepadstate pad = restingPad();
        for (int b : c.buttons) pad.buttons[b] = GLFW_PRESS;
        for (const auto& [axis, value] : c.axes) pad.axes[axis] = value;
        frame(in, {}, &pad);
        EXPECT_EQ(downNames(in), c.down) << c.name;
    }
}

// The key and the button feed the same action, so it stays down as one hold: releasing the key
// while the button is still held brings no second press.
TEST(InputGamepad, PadAndKeysTogether) {
    InputState in = usInput();
    const GLFWgamepadstate a = padWith(GLFW_GAMEPAD_BUTTON_A);
    frame(in, {GLFW_KEY_UP}, &a);
    EXPECT_EQ(in.counted(InputAction::RotateCw), 1);
    frame(in, {}, &a);  // the key let go, the button held: no new press
    EXPECT_FALSE(in.pressed(InputAction::RotateCw));
    EXPECT_TRUE(in.down[InputState::index(InputAction::RotateCw)]);
}

// A null pad stands for a failed read: the pad's controls drop out at once, and so does MoveLeft
// from its stick at -1. The keyboard still works, and usingGamepad keeps whatever the last real
// read set.
TEST(InputGamepad, FailedReadCountsNoPadControl) {
    InputState in = usInput();
    GLFWgamepadstate pad = padWith(GLFW_GAMEPAD_BUTTON_START);
    pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = -1.0f;
    frame(in, {}, &pad);
    EXPECT_EQ(downNames(in), "MoveLeft Pause");
    const bool padInUse = in.usingGamepad;

    frame(in, {}, nullptr);
    EXPECT_EQ(downNames(in), "");
    EXPECT_EQ(in.usingGamepad, padInUse);  // no device change either way
    frame(in, {GLFW_KEY_DOWN}, nullptr);
    EXPECT_EQ(downNames(in), "SoftDrop");
}

namespace {

// A raw joystick as GLFW reports it. toPad hands null pointers for empty vectors, together with
// their counts, to genericGamepadState.
struct RawJoystick {
    std::vector<float> axes;
    std::vector<unsigned char> buttons;  // GLFW_PRESS or GLFW_RELEASE
    std::vector<unsigned char> hats;

    bool toPad(GLFWgamepadstate& pad) const {
        return genericGamepadState(axes.empty() ? nullptr : axes.data(), size(axes),
                                   buttons.empty() ? nullptr : buttons.data(), size(buttons),
                                   hats.empty() ? nullptr : hats.data(), size(hats), pad);
    }
    // Vector sizes as the int counts genericGamepadState takes.
    template <typename T>
    static int size(const std::vector<T>& v) {
        return static_cast<int>(v.size());
    }
};

// `count` buttons with those listed pressed.
std::vector<unsigned char> buttons(int count, const std::vector<int>& pressed = {}) {
    // A button array of the given length, all released except the listed indices, which must be
    // below count.
    std::vector<unsigned char> b(static_cast<size_t>(count), GLFW_RELEASE);
    for (int i : pressed) b[static_cast<size_t>(i)] = GLFW_PRESS;
    return b;
}

// The pressed buttons of the standard layout, as names.
std::string standardButtons(const GLFWgamepadstate& pad) {
    // Names in GLFW's standard button order, 15 in all from A to the d-pad's LEFT.
    static const char* const names[GLFW_GAMEPAD_BUTTON_LAST + 1] = {
        "A", "B", "X", "Y", "LB", "RB", "BACK", "START", "GUIDE", "LS", "RS",
        "UP", "RIGHT", "DOWN", "LEFT"};
    std::string s;
    for (int b = 0; b <= GLFW_GAMEPAD_BUTTON_LAST; ++b) {
        if (pad.buttons[b] != GLFW_PRESS) continue;
        if (!s.empty()) s += ' ';
        s += names[b];
    }
    return s;
}

} // namespace

// A joystick without axes or without buttons is no pad, and the call reports false; only the
// return value is checked, not what is left in pad.
TEST(InputGeneric, NeedsAxesAndButtons) {
    const RawJoystick cases[] = {
        {{}, buttons(8, {0}), {GLFW_HAT_UP}},
        {{0.0f, 0.0f}, {}, {GLFW_HAT_UP}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        GLFWgamepadstate pad;
        pad.buttons[GLFW_GAMEPAD_BUTTON_A] = GLFW_PRESS;
        EXPECT_FALSE(c.toPad(pad));
    }
    // A pointer with a count of 0 is no better.
    const float axes[2] = {};
    const unsigned char pressed[2] = {GLFW_PRESS, GLFW_PRESS};
    GLFWgamepadstate pad;
    EXPECT_FALSE(genericGamepadState(axes, 2, pressed, 0, nullptr, 0, pad));
    EXPECT_FALSE(genericGamepadState(axes, 0, pressed, 2, nullptr, 0, pad));
}

// Raw buttons 0 to 3 map to X, A, B and Y; 4 and 5 to the bumpers; 6 and 7 to LT and RT, set fully
// pressed (1) on the axes; 8 and 9 to BACK and START. Buttons 10 and up are ignored. Only the
// first hat drives the d-pad.
TEST(InputGeneric, ButtonsInTheCommonOrder) {
    const struct {
        const char* name;
        std::vector<unsigned char> buttons;
        std::vector<unsigned char> hats;
        const char* pressed;  // standard buttons
        float lt, rt;
    } cases[] = {
        {"none pressed", buttons(12), {}, "", -1, -1},
        {"button 0 is X", buttons(4, {0}), {}, "X", -1, -1},
        {"button 1 is A", buttons(4, {1}), {}, "A", -1, -1},
        {"button 2 is B", buttons(4, {2}), {}, "B", -1, -1},
        {"button 3 is Y", buttons(4, {3}), {}, "Y", -1, -1},
        {"4 and 5 are the bumpers", buttons(6, {4, 5}), {}, "LB RB", -1, -1},
        {"8 and 9 are BACK and START", buttons(10, {8, 9}), {}, "BACK START", -1, -1},
        {"6 and 7 are the triggers", buttons(8, {6, 7}), {}, "", 1, 1},
        {"with 7 buttons, only LT", buttons(7, {6}), {}, "", 1, -1},
        {"the rest is never pressed", buttons(16, {10, 11, 12, 13, 14, 15}), {}, "", -1, -1},
        {"all of 12", buttons(12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), {},
         "A B X Y LB RB BACK START", 1, 1},
        {"hat up and right", buttons(1), {GLFW_HAT_RIGHT_UP}, "UP RIGHT", -1, -1},
        {"hat down and left", buttons(1), {GLFW_HAT_LEFT_DOWN}, "DOWN LEFT", -1, -1},
        {"only the first hat", buttons(1), {GLFW_HAT_CENTERED, GLFW_HAT_UP}, "", -1, -1},
    };
    for (const auto& c : cases) {
        const RawJoystick joystick{{0.0f}, c.buttons, c.hats};
        GLFWgamepadstate pad;
        ASSERT_TRUE(joystick.toPad(pad)) << c.name;
        EXPECT_EQ(standardButtons(pad), c.pressed) << c.name;
        EXPECT_EQ(pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER], c.lt) << c.name;
        EXPECT_EQ(pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER], c.rt) << c.name;
    }
}

// The count is 6, so raw bytes 6 and 7 are never read. Button 5 is RB, which InputState turns into
// Hold.
TEST(InputGeneric, FewerThanSevenButtonsLeaveTheTriggersReleased) {
    // A sixth button pressed, and the memory past it pressed too: neither is a trigger.
    const unsigned char raw[8] = {0, 0, 0, 0, 0, GLFW_PRESS, GLFW_PRESS, GLFW_PRESS};
    const float axes[1] = {};
    GLFWgamepadstate pad;
    ASSERT_TRUE(genericGamepadState(axes, 1, raw, 6, nullptr, 0, pad));
    EXPECT_EQ(pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER], -1.0f);
    EXPECT_EQ(pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER], -1.0f);
    EXPECT_EQ(standardButtons(pad), "RB");

    InputState in = usInput();
    frame(in, {}, &pad);
    EXPECT_EQ(downNames(in), "Hold");
}

// The first four raw axes are copied as they are, and missing ones stay 0. The trigger axes come
// from the buttons, so a raw fifth or later axis is never used as a trigger.
TEST(InputGeneric, AxesAreTheFirstSixWithTheTriggersFromButtons) {
    const struct {
        std::vector<float> axes;
        float expected[6];
    } cases[] = {
        {{0.25f, -0.5f}, {0.25f, -0.5f, 0, 0, -1, -1}},
        {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}, {0.1f, 0.2f, 0.3f, 0.4f, -1, -1}},
    };
    for (const auto& c : cases) {
        const RawJoystick joystick{c.axes, buttons(4), {}};
        GLFWgamepadstate pad;
        ASSERT_TRUE(joystick.toPad(pad));
        for (int i = 0; i < 6; ++i) EXPECT_EQ(pad.axes[i], c.expected[i]) << i;
    }
}

// With 8 buttons every mapped control is pressed, but buttons 8 and 9 do not exist, so Pause and
// NextSong come only from ESC and N.
TEST(InputGeneric, EightButtonPadSlowsWithTriggersButNeedsKeysForPauseAndNextSong) {
    const RawJoystick joystick{{0.0f, 0.0f}, buttons(8, {0, 1, 2, 3, 4, 5, 6, 7}), {}};
    GLFWgamepadstate pad;
    ASSERT_TRUE(joystick.toPad(pad));
    InputState in = usInput();
    frame(in, {}, &pad);
    EXPECT_EQ(downNames(in), "RotateCw RotateCcw Hold SlowMotion NewScene");
    frame(in, {GLFW_KEY_ESCAPE, GLFW_KEY_N}, &pad);
    EXPECT_TRUE(in.pressed(InputAction::Pause));
    EXPECT_TRUE(in.pressed(InputAction::NextSong));
}

// Axis 0 at -0.9 is a mostly sideways stick, so it gives MoveLeft; the hat pointing down becomes
// the d-pad's DOWN and gives SoftDrop.
TEST(InputGeneric, StickAndHatDriveTheGame) {
    const RawJoystick joystick{{-0.9f, 0.1f}, buttons(2), {GLFW_HAT_DOWN}};
    GLFWgamepadstate pad;
    ASSERT_TRUE(joystick.toPad(pad));
    InputState in = usInput();
    frame(in, {}, &pad);
    EXPECT_EQ(downNames(in), "MoveLeft SoftDrop");
}

// One InputState runs through every step in turn, so each step depends on the one before. A newly
// pressed control on a device switches usingGamepad to it and sets noticeTime to 2, which then
// counts down by dt and stops at 0. A control held over from before switches nothing. A stick at
// 0.3 is no control, and neither is a lone SHIFT until its release gives Hold.
TEST(InputDevice, NoticeFollowsTheDeviceTouchedLast) {
    const GLFWgamepadstate rest = restingPad();
    const GLFWgamepadstate a = padWith(GLFW_GAMEPAD_BUTTON_A);
    GLFWgamepadstate drift = restingPad();
    drift.axes[GLFW_GAMEPAD_AXIS_LEFT_X] = 0.3f;
    const struct {
        const char* what;
        std::vector<int> keys;
        const GLFWgamepadstate* pad;
        float dt;
        bool usingGamepad;
        float noticeTime;
    } steps[] = {
        {"a stick resting off centre", {}, &drift, FRAME, false, 0},
        {"A pressed", {}, &a, FRAME, true, 2},
        {"A held", {}, &a, 0.5f, true, 1.5f},
        {"LEFT while A is still held", {GLFW_KEY_LEFT}, &a, FRAME, false, 2},
        {"both held on", {GLFW_KEY_LEFT}, &a, FRAME, false, 2 - FRAME},
        {"LEFT let go, A still held", {}, &a, FRAME, false, 2 - 2 * FRAME},
        {"A let go", {}, &rest, FRAME, false, 2 - 3 * FRAME},
        {"A again", {}, &a, FRAME, true, 2},
        {"SHIFT held alone is no control", {GLFW_KEY_LEFT_SHIFT}, &rest, FRAME, true, 2 - FRAME},
        {"its release is a Hold from the keys", {}, &rest, FRAME, false, 2},
        {"the notice runs out and stays at 0", {}, &rest, 5.0f, false, 0},
        {"no pad at all", {}, nullptr, FRAME, false, 0},
    };
    InputState in = usInput();
    for (const auto& s : steps) {
        frame(in, s.keys, s.pad, s.dt);
        EXPECT_EQ(in.usingGamepad, s.usingGamepad) << s.what;
        EXPECT_NEAR(in.noticeTime, s.noticeTime, 1e-5f) << s.what;
    }
}

// A key pressed while the pad is in use switches back at once and restarts the notice at 2.
TEST(InputDevice, KeysWhileOnTheGamepadSwitchBack) {
    InputState in = usInput();
    in.usingGamepad = true;
    frame(in, {GLFW_KEY_SPACE});
    EXPECT_FALSE(in.usingGamepad);
    EXPECT_EQ(in.noticeTime, 2.0f);
}

// From how the cases read, each JoystickFacts lists an id, whether it is present, whether it is
// mapped, a pad name and a joystick name. A mapped pad with the lowest id wins over any generic
// one. A mapped pad without a pad name is called GAMEPAD, and a generic one goes by its joystick
// name. A generic pad logs its no-mapping line on every call.
TEST(ChooseGamepad, ChoicesAndLines) {
    const JoystickFacts none0{0, false, true, "Ghost", "Ghost"};
    const JoystickFacts generic0{0, true, false, "", "Generic USB Joystick"};
    const JoystickFacts nameless1{1, true, false, "", ""};
    const JoystickFacts xbox2{2, true, true, "Xbox Controller", "Microsoft X-Box 360 pad"};
    const JoystickFacts mapped3{3, true, true, "", "Pad"};
    const JoystickFacts ds5{5, true, true, "PS5 Controller", "Sony"};
    const struct {
        const char* name;
        int before;
        std::vector<JoystickFacts> joysticks;
        int id;
        bool mapped;
        const char* padName;
        const char* output;
    } cases[] = {
        {"nothing before or now", -1, {none0}, -1, true, "", ""},
        {"a mapped pad before a lower generic one", -1, {generic0, xbox2}, 2, true,
         "Xbox Controller", "[input] gamepad connected: Xbox Controller\n"},
        {"the lowest mapped id, in any order", -1, {ds5, xbox2, generic0}, 2, true,
         "Xbox Controller", "[input] gamepad connected: Xbox Controller\n"},
        {"a mapped pad without a name", -1, {mapped3}, 3, true, "GAMEPAD",
         "[input] gamepad connected: GAMEPAD\n"},
        {"a generic joystick", -1, {none0, generic0}, 0, false, "Generic USB Joystick",
         "[input] Generic USB Joystick has no known mapping: using a generic layout\n"
         "[input] gamepad connected: Generic USB Joystick\n"},
        {"the lowest generic one, without a name", -1, {nameless1, xbox2}, 2, true,
         "Xbox Controller", "[input] gamepad connected: Xbox Controller\n"},
        {"a nameless generic joystick", -1, {nameless1}, 1, false, "GAMEPAD",
         "[input] GAMEPAD has no known mapping: using a generic layout\n"
         "[input] gamepad connected: GAMEPAD\n"},
        {"the pad in use is gone", 2, {none0}, -1, true, "",
         "[input] gamepad disconnected, using keyboard\n"},
        {"the pad in use is gone, another is there", 2, {ds5}, 5, true, "PS5 Controller",
         "[input] gamepad connected: PS5 Controller\n"},
        {"the same pad", 2, {xbox2, ds5}, 2, true, "Xbox Controller", ""},
        {"the same generic joystick says so again", 0, {generic0}, 0, false,
         "Generic USB Joystick",
         "[input] Generic USB Joystick has no known mapping: using a generic layout\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputState in = usInput();
        in.gamepadId = c.before;
        in.gamepadName = c.before >= 0 ? "old name" : "";
        in.usingGamepad = false;
        in.noticeTime = 0.5f;
        testing::internal::CaptureStdout();
        in.chooseGamepad(c.joysticks);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(in.gamepadId, c.id);
        EXPECT_EQ(in.gamepadName, c.padName);
        if (c.id >= 0) {
            EXPECT_EQ(in.gamepadMapped, c.mapped);
        }
        // Only a change of id restarts the notice, at 3, and turns the pad on if one was found;
        // keeping the same pad leaves the notice at 0.5.
        const bool changed = c.id != c.before;
        EXPECT_EQ(in.noticeTime, changed ? 3.0f : 0.5f);
        EXPECT_EQ(in.usingGamepad, changed && c.id >= 0);
    }
}

// An empty list while pad 1 is in use switches to the keyboard and restarts the notice; the
// captured output is only swallowed here.
TEST(ChooseGamepad, DisconnectSwitchesToTheKeyboard) {
    InputState in = usInput();
    in.gamepadId = 1;
    in.usingGamepad = true;
    testing::internal::CaptureStdout();
    in.chooseGamepad({});
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(in.usingGamepad);
    EXPECT_EQ(in.noticeTime, 3.0f);
}
