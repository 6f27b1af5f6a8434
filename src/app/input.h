// Keyboard and gamepad input of the game: 18 abstract actions read once per
// frame, with presses, auto-repeat counts, the SHIFT tap as Hold, letter keys
// that follow the keyboard layout, gamepad mapping files, and which device the
// player is using. The GLFW reads are kept apart from the pure per-frame step,
// so that tests can drive the step with chosen keys and pad states.
#pragma once

#include <array>
#include <bitset>
#include <filesystem>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

enum class InputAction : int {
    MoveLeft,
    MoveRight,
    SoftDrop,
    HardDrop,
    RotateCw,
    RotateCcw,
    Hold,
    SlowMotion,
    Pause,
    NextSong,
    NewScene,
    Fullscreen,
    Quit,
    Help,
    SeekBack,
    SeekForward,
    DebugLines,
    DebugChargeSlowMotion,
};
constexpr int INPUT_ACTION_COUNT = 18;

// Held keys by GLFW key code.
using KeySet = std::bitset<GLFW_KEY_LAST + 1>;
// glfwGetKeyName's form: the printed name of a key, or null.
using KeyNameLookup = const char* (*)(int key, int scancode);
// glfwGetKey's form: GLFW_PRESS while the key is held.
using KeyReader = int (*)(GLFWwindow* window, int key);

// What detectGamepad needs to know of one joystick slot.
struct JoystickFacts {
    int id = 0;
    bool present = false;
    bool isGamepad = false;     // has a gamepad mapping
    std::string gamepadName;    // "" when it reports none
    std::string joystickName;   // "" when it reports none
};

struct InputState {
    GLFWwindow* window = nullptr;
    std::array<bool, INPUT_ACTION_COUNT> down{};
    std::array<bool, INPUT_ACTION_COUNT> wasDown{};
    std::array<int, INPUT_ACTION_COUNT> count{};
    std::array<float, INPUT_ACTION_COUNT> heldTime{};
    std::array<float, INPUT_ACTION_COUNT> repeatTime{};
    int gamepadId = -1;
    bool gamepadMapped = true;
    std::string gamepadName;
    bool usingGamepad = false;
    float noticeTime = 0.0f;
    bool padWasActive = false;
    bool keysWereActive = false;
    bool shiftWasDown = false;
    bool shiftCombined = false;
    std::array<int, 26> letterKeys{};
    // How poll reads a key; tests put their own keyboard here.
    KeyReader readKey = glfwGetKey;

    // Letter keys from the layout, the joystick callback, the first gamepad.
    void init(GLFWwindow* window, KeyNameLookup keyName = glfwGetKeyName);
    // Once per interactive frame, after glfwPollEvents.
    void poll(float dt);
    // The frame's work on keys and pad already read: pad is the standard-layout
    // state of the gamepad in use, null when no gamepad control counts.
    void step(const KeySet& keys, const GLFWgamepadstate* pad, float dt);
    // Chooses the gamepad among the present joysticks (GLFW's list).
    void detectGamepad();
    // detectGamepad's choice and messages for the given joystick slots.
    void chooseGamepad(const std::vector<JoystickFacts>& joysticks);

    bool pressed(InputAction a) const { return down[index(a)] && !wasDown[index(a)]; }
    int counted(InputAction a) const { return count[index(a)]; }
    static int index(InputAction a) { return static_cast<int>(a); }
};

// For each letter a..z, the key code whose printed name is that letter (the
// highest of 32..96), else the code of the capital letter.
std::array<int, 26> mapLetterKeys(KeyNameLookup keyName);

// The standard layout of a joystick without a gamepad mapping, from its raw
// axes, buttons and hats; false when it has no axes or no buttons.
bool genericGamepadState(const float* axes, int axisCount, const unsigned char* buttons,
                         int buttonCount, const unsigned char* hats, int hatCount,
                         GLFWgamepadstate& out);

// GLFW's joystick callback: only notes that the set of joysticks changed.
void onJoystickChanged(int jid, int event);

// Hands the first mapping file GLFW accepts, then SDL_GAMECONTROLLERCONFIG, to GLFW.
void loadGamepadMappings();
// The same with the candidate files given; returns the file taken, "" for none.
std::filesystem::path loadGamepadMappingsFrom(const std::vector<std::filesystem::path>& candidates);
