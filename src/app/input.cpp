/*
 * Turns keyboard and gamepad state into per-action down flags and per-frame press counts with
 * auto-repeat. poll reads only the keys that the control table and the modifier rules use, finding
 * letters through the layout-aware map that init builds. It reads the chosen gamepad either
 * through GLFW's mapping or through a generic button order, then hands both to step. step merges
 * the two devices, switches the device in use to whichever was touched last, and turns held time
 * into repeat counts. The joystick callback only raises a flag, and the next poll rescans the
 * joysticks and picks one with chooseGamepad.
 */
#include "app/input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "music/ascii_title.h"
#include "system/platform.h"

namespace {

// Set by the joystick callback, cleared by the next poll.
bool joysticksChanged = false;

// One action's keyboard control: named keys and letters, 0 for none.
struct KeyControl {
    // Up to three key codes; unused slots are 0, which held and readKeyInto both reject.
    int keys[3];
    // A string of at most two letters plus its terminator; both loops stop at '\0', and every
    // letter must be a–z because it indexes letterKeys.
    char letters[3];
};

// By action index. LEFT, RIGHT, the seeks and the SHIFT tap have their rules in step.
constexpr KeyControl keyControls[INPUT_ACTION_COUNT] = {
    /* MoveLeft */ {{}, "a"},
    /* MoveRight */ {{}, "d"},
    /* SoftDrop */ {{GLFW_KEY_DOWN}, "s"},
    /* HardDrop */ {{GLFW_KEY_SPACE}, "w"},
    /* RotateCw */ {{GLFW_KEY_UP}, "xk"},
    /* RotateCcw */ {{}, "zj"},
    /* Hold */ {{}, "c"},
    /* SlowMotion */ {{}, "ve"},
    /* Pause */ {{GLFW_KEY_ESCAPE}, "p"},
    /* NextSong */ {{GLFW_KEY_TAB, GLFW_KEY_PAGE_DOWN, GLFW_KEY_ENTER}, "n"},
    /* NewScene */ {{}, "t"},
    /* Fullscreen */ {{GLFW_KEY_F11}, "f"},
    /* Quit */ {{}, "q"},
    /* Help */ {{}, "h"},
    /* SeekBack */ {{}, ""},
    /* SeekForward */ {{}, ""},
    /* DebugLines */ {{}, "l"},
    /* DebugChargeSlowMotion */ {{}, "b"},
};

// The keys of those rules, which poll reads besides the table's.
constexpr int modifierKeys[] = {GLFW_KEY_LEFT,          GLFW_KEY_RIGHT,
                                 GLFW_KEY_LEFT_CONTROL,  GLFW_KEY_RIGHT_CONTROL,
                                 GLFW_KEY_LEFT_SHIFT,    GLFW_KEY_RIGHT_SHIFT};

// The bounds check makes 0 entries and out-of-range codes read as not held.
bool held(const KeySet& keys, int code) {
    return code > 0 && code <= GLFW_KEY_LAST && keys[static_cast<size_t>(code)];
}

bool pressedButton(const GLFWgamepadstate& pad, int button) {
    return pad.buttons[button] == GLFW_PRESS;
}

// The gamepad controls of the table, by action index.
void gamepadControls(const GLFWgamepadstate& pad, std::array<bool, INPUT_ACTION_COUNT>& on) {
    const float x = pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X];
    const float y = pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y];  // positive downwards
    // Only the stick's dominant axis counts: for x = 0.6 and y = 0.7 the result is a soft drop
    // with no move. A hard drop needs the stick pushed further up, past −0.8.
    const bool mostlyX = std::fabs(x) > std::fabs(y);
    // Returns a reference into on, so each assignment sets that action's slot; actions never
    // assigned here, such as the seeks, Quit or Fullscreen, stay false from the caller's zeroed
    // array.
    const auto at = [&on](InputAction a) -> bool& { return on[InputState::index(a)]; };
    at(InputAction::MoveLeft) =
        pressedButton(pad, GLFW_GAMEPAD_BUTTON_DPAD_LEFT) || (x < -0.5f && mostlyX);
    at(InputAction::MoveRight) =
        pressedButton(pad, GLFW_GAMEPAD_BUTTON_DPAD_RIGHT) || (x > 0.5f && mostlyX);
    at(InputAction::SoftDrop) =
        pressedButton(pad, GLFW_GAMEPAD_BUTTON_DPAD_DOWN) || (y > 0.5f && !mostlyX);
    at(InputAction::HardDrop) =
        pressedButton(pad, GLFW_GAMEPAD_BUTTON_DPAD_UP) || (y < -0.8f && !mostlyX);
    at(InputAction::RotateCw) = pressedButton(pad, GLFW_GAMEPAD_BUTTON_A);
    at(InputAction::RotateCcw) =
        pressedButton(pad, GLFW_GAMEPAD_BUTTON_B) || pressedButton(pad, GLFW_GAMEPAD_BUTTON_X);
    at(InputAction::Hold) = pressedButton(pad, GLFW_GAMEPAD_BUTTON_LEFT_BUMPER) ||
                            pressedButton(pad, GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER);
    // Triggers are axes that rest at −1; past 0.5 counts as pulled.
    at(InputAction::SlowMotion) = pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] > 0.5f ||
                                  pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] > 0.5f;
    at(InputAction::Pause) = pressedButton(pad, GLFW_GAMEPAD_BUTTON_START);
    at(InputAction::NextSong) = pressedButton(pad, GLFW_GAMEPAD_BUTTON_BACK);
    at(InputAction::NewScene) = pressedButton(pad, GLFW_GAMEPAD_BUTTON_Y);
    at(InputAction::Help) = pressedButton(pad, GLFW_GAMEPAD_BUTTON_RIGHT_THUMB);
}

// Seconds held before an action repeats, and between repeats.
float repeatDelay(InputAction a) {
    // A zero delay lets a held soft drop repeat every 0.033 s straight after the press; at 60 fps
    // the second held frame already gives one repeat.
    if (a == InputAction::SoftDrop) return 0.0f;
    if (a == InputAction::SeekBack || a == InputAction::SeekForward) return 0.35f;
    return 0.13f;
}

float repeatInterval(InputAction a) {
    if (a == InputAction::SeekBack || a == InputAction::SeekForward) return 0.2f;
    return 0.033f;
}

// keys is filled from readKey rather than from GLFW directly, and readKeyInto only sets bits for
// codes it checks are in range.
void readKeyInto(KeySet& keys, KeyReader readKey, GLFWwindow* window, int code) {
    if (code < GLFW_KEY_SPACE || code > GLFW_KEY_LAST) return;  // not filled in by init
    if (readKey(window, code) == GLFW_PRESS) keys.set(static_cast<size_t>(code));
}

// Borrows name's buffer, so callers copy the result at once.
const char* orGamepad(const std::string& name) {
    return name.empty() ? "GAMEPAD" : name.c_str();
}

} // namespace

// Starts from the US positions, GLFW_KEY_A + i. With a key-name lookup, every printable code
// 32..96 whose name is a single lowercase letter claims that letter, so on a layout where the key
// at GLFW_KEY_Q prints "a", letter a maps to GLFW_KEY_Q. If two codes give the same letter, the
// later one wins.
std::array<int, 26> mapLetterKeys(KeyNameLookup keyName) {
    std::array<int, 26> keys{};
    for (int i = 0; i < 26; ++i) keys[static_cast<size_t>(i)] = GLFW_KEY_A + i;
    if (keyName == nullptr) return keys;
    for (int code = 32; code <= 96; ++code) {
        const char* name = keyName(code, 0);
        if (name != nullptr && name[0] >= 'a' && name[0] <= 'z' && name[1] == '\0')
            keys[static_cast<size_t>(name[0] - 'a')] = code;
    }
    return keys;
}

bool genericGamepadState(const float* axes, int axisCount, const unsigned char* buttons,
                         int buttonCount, const unsigned char* hats, int hatCount,
                         GLFWgamepadstate& out) {
    // Reset first, so a false return leaves everything released and every axis at 0.
    out = GLFWgamepadstate{};
    if (axes == nullptr || axisCount <= 0 || buttons == nullptr || buttonCount <= 0) return false;

    // Copies the first six raw axes, padding missing ones with 0; axes 4 and 5 are then
    // overwritten by the trigger buttons below.
    for (int i = 0; i < 6; ++i) out.axes[i] = i < axisCount ? axes[i] : 0.0f;

    const auto button = [&](int i) -> unsigned char {
        return i < buttonCount && buttons[i] == GLFW_PRESS ? GLFW_PRESS : GLFW_RELEASE;
    };
    // Raw button order taken as the common one: 1→A, 2→B, 0→X, 3→Y, 4/5 bumpers, 8 back, 9 start;
    // any index at or past buttonCount reads as released.
    out.buttons[GLFW_GAMEPAD_BUTTON_A] = button(1);
    out.buttons[GLFW_GAMEPAD_BUTTON_B] = button(2);
    out.buttons[GLFW_GAMEPAD_BUTTON_X] = button(0);
    out.buttons[GLFW_GAMEPAD_BUTTON_Y] = button(3);
    out.buttons[GLFW_GAMEPAD_BUTTON_LEFT_BUMPER] = button(4);
    out.buttons[GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER] = button(5);
    out.buttons[GLFW_GAMEPAD_BUTTON_BACK] = button(8);
    out.buttons[GLFW_GAMEPAD_BUTTON_START] = button(9);

    // Buttons 6 and 7 are the triggers on most pads; missing ones stay released.
    out.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] = button(6) == GLFW_PRESS ? 1.0f : -1.0f;
    out.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] = button(7) == GLFW_PRESS ? 1.0f : -1.0f;

    // The d-pad is the first hat.
    const unsigned char hat = hats != nullptr && hatCount > 0 ? hats[0] : GLFW_HAT_CENTERED;
    const auto direction = [hat](int bit) -> unsigned char {
        return (hat & bit) != 0 ? GLFW_PRESS : GLFW_RELEASE;
    };
    out.buttons[GLFW_GAMEPAD_BUTTON_DPAD_UP] = direction(GLFW_HAT_UP);
    out.buttons[GLFW_GAMEPAD_BUTTON_DPAD_RIGHT] = direction(GLFW_HAT_RIGHT);
    out.buttons[GLFW_GAMEPAD_BUTTON_DPAD_DOWN] = direction(GLFW_HAT_DOWN);
    out.buttons[GLFW_GAMEPAD_BUTTON_DPAD_LEFT] = direction(GLFW_HAT_LEFT);
    return true;
}

// Only raises the flag; the rescan waits for the next poll.
void onJoystickChanged(int, int) {
    joysticksChanged = true;
}

// A gamepad found at start-up becomes the device in use, with a 3 s notice, whatever chooseGamepad
// decided about the change.
void InputState::init(GLFWwindow* win, KeyNameLookup keyName) {
    window = win;
    letterKeys = mapLetterKeys(keyName);
    glfwSetJoystickCallback(onJoystickChanged);
    detectGamepad();
    if (gamepadId >= 0) {
        usingGamepad = true;
        noticeTime = 3.0f;
    }
}

// Gathers facts for every joystick slot, so chooseGamepad works from a plain list and never calls
// GLFW itself.
void InputState::detectGamepad() {
    std::vector<JoystickFacts> joysticks;
    for (int id = GLFW_JOYSTICK_1; id <= GLFW_JOYSTICK_LAST; ++id) {
        JoystickFacts facts;
        facts.id = id;
        facts.present = glfwJoystickPresent(id) == GLFW_TRUE;
        if (facts.present) {
            facts.isGamepad = glfwJoystickIsGamepad(id) == GLFW_TRUE;
            if (const char* name = glfwGetGamepadName(id)) facts.gamepadName = name;
            if (const char* name = glfwGetJoystickName(id)) facts.joystickName = name;
        }
        joysticks.push_back(std::move(facts));
    }
    chooseGamepad(joysticks);
}

// Picks the lowest-id joystick GLFW maps as a gamepad, or else the lowest-id one present, which is
// read raw. With a raw joystick in slot 0 and a mapped one in slot 2, slot 2 wins. The id
// comparisons make the choice independent of list order.
void InputState::chooseGamepad(const std::vector<JoystickFacts>& joysticks) {
    const int oldId = gamepadId;
    gamepadId = -1;
    gamepadName.clear();

    const JoystickFacts* mapped = nullptr;
    const JoystickFacts* any = nullptr;
    for (const JoystickFacts& j : joysticks) {
        if (!j.present) continue;
        if (j.isGamepad && (mapped == nullptr || j.id < mapped->id)) mapped = &j;
        if (any == nullptr || j.id < any->id) any = &j;
    }
    if (mapped != nullptr) {
        gamepadId = mapped->id;
        gamepadMapped = true;
        gamepadName = orGamepad(mapped->gamepadName);
    } else if (any != nullptr) {
        // Not a gamepad GLFW knows: read it raw with the common button order.
        gamepadId = any->id;
        gamepadMapped = false;
        gamepadName = orGamepad(any->joystickName);
        std::printf("[input] %s has no known mapping: using a generic layout\n",
                    terminalSafe(gamepadName).c_str());
    }

    // When the id is unchanged, nothing is logged, no notice appears and usingGamepad is left
    // alone.
    if (gamepadId == oldId) return;
    if (gamepadId < 0) {
        std::printf("[input] gamepad disconnected, using keyboard\n");
        usingGamepad = false;
    } else {
        std::printf("[input] gamepad connected: %s\n", terminalSafe(gamepadName).c_str());
        usingGamepad = true;
    }
    noticeTime = 3.0f;
}

void InputState::poll(float dt) {
    if (joysticksChanged) {
        joysticksChanged = false;
        detectGamepad();
    }

    // Only the keys some control uses.
    KeySet keys;
    for (int code : modifierKeys) readKeyInto(keys, readKey, window, code);
    for (const KeyControl& control : keyControls) {
        for (int code : control.keys) readKeyInto(keys, readKey, window, code);
        // Letters go through letterKeys, so they follow the keyboard layout found by init.
        for (const char* c = control.letters; *c != '\0'; ++c)
            readKeyInto(keys, readKey, window, letterKeys[static_cast<size_t>(*c - 'a')]);
    }

    GLFWgamepadstate padState{};
    const GLFWgamepadstate* pad = nullptr;
    if (gamepadId >= 0) {
        if (gamepadMapped) {
            // If the state cannot be read, pad stays null and every gamepad action is false this
            // frame.
            if (glfwGetGamepadState(gamepadId, &padState) == GLFW_TRUE) pad = &padState;
        } else {
            int axisCount = 0, buttonCount = 0, hatCount = 0;
            const float* axes = glfwGetJoystickAxes(gamepadId, &axisCount);
            const unsigned char* buttons = glfwGetJoystickButtons(gamepadId, &buttonCount);
            const unsigned char* hats = glfwGetJoystickHats(gamepadId, &hatCount);
            // GLFW lists each hat again as four buttons after the real ones; only the
            // real buttons take part in the generic layout.
            buttonCount = std::max(buttonCount - 4 * hatCount, 0);
            if (genericGamepadState(axes, axisCount, buttons, buttonCount, hats, hatCount,
                                    padState))
                pad = &padState;
        }
    }
    step(keys, pad, dt);
}

// Works only on the keys and pad it is given. wasDown must be copied before down is rewritten,
// because the press and repeat logic compares the two.
void InputState::step(const KeySet& keys, const GLFWgamepadstate* pad, float dt) {
    noticeTime = std::max(noticeTime - dt, 0.0f);
    wasDown = down;

    // Keyboard.
    const auto letter = [&](char c) {
        return held(keys, letterKeys[static_cast<size_t>(c - 'a')]);
    };
    const bool ctrl = held(keys, GLFW_KEY_LEFT_CONTROL) || held(keys, GLFW_KEY_RIGHT_CONTROL);
    const bool shift = held(keys, GLFW_KEY_LEFT_SHIFT) || held(keys, GLFW_KEY_RIGHT_SHIFT);
    const bool left = held(keys, GLFW_KEY_LEFT);
    const bool right = held(keys, GLFW_KEY_RIGHT);
    const bool seeking = ctrl && shift;

    // SHIFT alone is a Hold, reported on release; used as a modifier it never holds.
    bool shiftTap = false;
    // Holding Shift with Ctrl, Left or Right marks it as combined; on its release, an uncombined
    // Shift makes shiftTap true for that one frame, which becomes a Hold press.
    if (shift) {
        if (ctrl || left || right) shiftCombined = true;
    } else if (shiftWasDown) {
        shiftTap = !shiftCombined;
        shiftCombined = false;
    }
    shiftWasDown = shift;

    std::array<bool, INPUT_ACTION_COUNT> onKeys{};
    // An action is on if any of its named keys or letters is held.
    for (int i = 0; i < INPUT_ACTION_COUNT; ++i) {
        const KeyControl& control = keyControls[i];
        bool on = false;
        for (int code : control.keys) on = on || held(keys, code);
        for (const char* c = control.letters; *c != '\0'; ++c) on = on || letter(*c);
        onKeys[static_cast<size_t>(i)] = on;
    }
    const auto keyOn = [&onKeys](InputAction a) -> bool& { return onKeys[index(a)]; };
    // The arrows move only outside the seek combination.
    keyOn(InputAction::MoveLeft) = keyOn(InputAction::MoveLeft) || (left && !seeking);
    // Ctrl+Shift+Right becomes SeekForward and not MoveRight, unless d is also held; Shift+Right
    // without Ctrl still moves.
    keyOn(InputAction::MoveRight) = keyOn(InputAction::MoveRight) || (right && !seeking);
    keyOn(InputAction::SeekBack) = seeking && left;
    keyOn(InputAction::SeekForward) = seeking && right;
    keyOn(InputAction::Hold) = keyOn(InputAction::Hold) || shiftTap;

    // Gamepad.
    std::array<bool, INPUT_ACTION_COUNT> onPad{};
    if (pad != nullptr) gamepadControls(*pad, onPad);

    bool keysActive = false, padActive = false;
    for (int i = 0; i < INPUT_ACTION_COUNT; ++i) {
        const auto k = static_cast<size_t>(i);
        // down merges both devices, while the activity flags stay per device for the switch below.
        down[k] = onKeys[k] || onPad[k];
        keysActive = keysActive || onKeys[k];
        padActive = padActive || onPad[k];
    }

    // The device in use follows the one that was touched last.
    if (padActive && !padWasActive && !usingGamepad) {
        // The switch happens only on a frame where the pad becomes active after being idle, so pad
        // input that merely continues cannot take the device back from the keyboard.
        usingGamepad = true;
        noticeTime = 2.0f;
    }
    if (keysActive && !keysWereActive && usingGamepad) {
        usingGamepad = false;
        noticeTime = 2.0f;
    }
    padWasActive = padActive;
    keysWereActive = keysActive;

    // Presses and auto-repeat.
    for (int i = 0; i < INPUT_ACTION_COUNT; ++i) {
        const auto k = static_cast<size_t>(i);
        const auto action = static_cast<InputAction>(i);
        // On the press frame count is 1 and the timers are reset, so the repeat delay is measured
        // from the next frame; on release count drops to 0.
        if (!down[k] || !wasDown[k]) {
            count[k] = down[k] ? 1 : 0;
            heldTime[k] = 0.0f;
            repeatTime[k] = 0.0f;
            continue;
        }
        heldTime[k] += dt;
        count[k] = 0;
        // After the delay, a long frame can yield several repeats: with dt = 0.1 and an interval
        // of 0.033, n is 3 and about 0.001 s carries over.
        if (heldTime[k] < repeatDelay(action)) continue;
        repeatTime[k] += dt;
        const float interval = repeatInterval(action);
        if (repeatTime[k] < interval) continue;
        int n = static_cast<int>(repeatTime[k] / interval);
        float rest = repeatTime[k] - static_cast<float>(n) * interval;
        // Float division can round 0.0659/0.033 up to 2, leaving a negative rest; stepping back
        // one interval keeps rest within 0..interval.
        if (rest < 0.0f) {  // the division rounded up to the next whole interval
            --n;
            rest += interval;
        }
        count[k] = n;
        repeatTime[k] = rest;
    }

    // Both directions held: the newer one wins.
    const auto ml = index(InputAction::MoveLeft), mr = index(InputAction::MoveRight);
    if (down[ml] && down[mr]) {
        // The action held longer loses its count. On equal times left loses, so right wins a tie.
        if (heldTime[ml] >= heldTime[mr]) count[ml] = 0;
        else count[mr] = 0;
    }
}

// Returns the first candidate that is a regular file, opens, and is accepted by GLFW without
// error; an empty path means none was.
std::filesystem::path loadGamepadMappingsFrom(
    const std::vector<std::filesystem::path>& candidates) {
    for (const std::filesystem::path& path : candidates) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;  // a folder would "open"
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        // GLFW returns true even when a line fails to parse, but reports an error then.
        glfwGetError(nullptr);
        const bool accepted = glfwUpdateGamepadMappings(text.str().c_str()) == GLFW_TRUE &&
                              glfwGetError(nullptr) == GLFW_NO_ERROR;
        if (!accepted) continue;
        std::printf("[input] gamepad mappings loaded from %s\n", terminalSafe(path.string()).c_str());
        return path;
    }
    return {};
}

void loadGamepadMappings() {
    loadGamepadMappingsFrom(
        {executableDir() / "gamecontrollerdb.txt",
         std::filesystem::path(ORV_SOURCE_ROOT "/third_party/gamecontrollerdb.txt")});
    // Applied last, after any file, and its result is not checked.
    if (const char* config = std::getenv("SDL_GAMECONTROLLERCONFIG"))
        glfwUpdateGamepadMappings(config);
}
