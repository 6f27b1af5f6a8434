// The game program's one state record: it owns every long-lived object of the
// game by value (options, window, audio player, song library, game, input,
// renderer) and the run state the frame loop shares with song switching,
// gravity, autoplay, music values, the HUD and the capture modes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/options.h"
#include "app/switching.h"
#include "game/game.h"
#include "game/random.h"
#include "game/scene.h"
#include "game/song_traits.h"
#include "system/whole_file.h"
#include "music/audio_player.h"
#include "music/library.h"
#include "system/platform.h"
#include "music/timeline.h"
#include "renderer/hud_text.h"
#include "renderer/music_levels.h"
#include "renderer/renderer.h"

struct GLFWwindow;

struct App {
    Options options;
    GLFWwindow* window = nullptr;
    AudioPlayer audio;
    Library library;
    Game game;
    InputState input;
    Renderer renderer;
    uint64_t runSeed = 0;
    double clipStart = -1.0;
    uint64_t sceneCounter = 0;
    std::shared_ptr<Track> currentTrack;
    std::shared_ptr<Track> nextTrack;
    Scene baseScene;
    SceneTimeline timeline;
    int phaseIndex = 0;
    float skipBannerTime = 0.0f;
    float pulseLevel = 0.0f;
    int sectionIndex = 0;
    uint64_t sceneRng = splitmix64(1);
    float seekBannerTime = 0.0f;
    std::string couldNotLoadTitle;
    float couldNotLoadTime = 0.0f;
    float gameOverTime = 0.0f;
    bool gameEnded = false;  // a game of this run has ended: the HUD shows BEST from then on
    int shownLevel = 1;
    float levelBannerTime = 0.0f;
    bool slowMotionShown = false;
    float slowMotionBannerTime = 0.0f;
    float fourRowBannerTime = 0.0f;
    int fourRowBannerScore = 0;
    bool fourRowBackToBack = false;
    bool paused = false;
    bool skipRequested = false;
    bool helpVisible = true;
    bool quitRequested = false;
    double songClock = 0.0;
    double simClock = 0.0;
    float playTime = 0.0f;
    float helpTime = 14.0f;
    float sceneNameTime = 0.0f;
    float totalTime = 0.0f;
    double gravityRows = 0.0;
    double lastBeatPos = -1.0;
    float slowFactor = 1.0f;
    float musicSpeed = -1.0f;
    float gravityTimer = 0.0f;
    bool autoplayPlanned = false;
    int autoplayRotation = 0;
    int autoplayColumn = 0;
    float autoplayTimer = 0.0f;
    int windowRect[4] = {100, 100, 1600, 900};
    MusicLevels levels;
    int reviewPhase = -1;
    bool reviewBoardFilled = false;

    // Run state of the frame loop.
    double previousTime = 0.0;  // glfwGetTime of the previous frame
    float fade = 0.0f;          // fade-in of the picture in interactive runs
    int framebufferWidth = 0;   // the size last handed to the renderer
    int framebufferHeight = 0;
    bool captureFinished = false;
    float testSkipSeconds = 0.0f;  // ORV_TEST_SKIP; 0 is off
    bool fpsReport = false;        // ORV_FPS is set
    int fpsFrames = 0;
    double fpsStart = -1.0;        // time of the report's first frame; -1 before it
    int loadFailures = 0;          // failed loads in a row
    float nextLoadTime = 0.0f;     // totalTime from which the next load may start
    int exitStatus = 0;            // 1 when a shot or clip could not be made
    // Capture modes.
    int shotIndex = 0;
    float shotTimer = 0.0f;
    double shotDeadline = 0.0;             // song time by which the shot is taken
    std::optional<std::string> fxSetting;  // ORV_FX
    float fxAt = 6.0f;                     // ORV_FX_AT, seconds before a shot
    std::string clipEncoderPath;           // ORVALIS_FFMPEG or ffmpeg on the search path, found at start
    WritingProcess clipEncoder;            // the encoder, fed frames on its standard input
    int clipFrames = 0;                    // frames the encoder was given
    FileReplacement clipFile;              // the clip, written under a temporary name first
    std::vector<uint8_t> grabbed;          // the last grabbed frame, storage kept
    int grabbedWidth = 0;
    int grabbedHeight = 0;

    explicit App(Options options);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Start-up, the frame loop with glfwGetTime, shut-down; the exit status.
    int run();
    // Everything up to the frame loop; 0, or 1 when GLFW, the window or the
    // GL functions failed (the message is printed).
    int startUp();
    // The part of start-up that needs no window: the playback device, the song
    // list and the first load, the game, the scene stream and the first scene
    // (all from runSeed), and the test switches.
    void prepareRun();
    // One frame at time now (seconds); false when the loop is over.
    bool frame(double now);
    void shutDown();

    // Frame loop steps. update is everything between input and drawing: song
    // hand-over, the song clock, commands, the game step, music values and the
    // scene's answer to the song.
    void update(float dt);
    void handOverSongs();
    // Takes a finished load (with its lines), starting the next load when none runs.
    void collectLoadedSong();
    // Capture modes do not depend on the machine's speed: they wait for a load
    // whenever they need the next song, until a stop request.
    void waitForPendingLoad();
    void advanceSongClock(float dt);
    void applyCommands(float dt);
    void stepGame(float dt);
    // The song has played to its end: on the device's clock when it is the
    // song clock, else by the song clock reaching the song's duration.
    bool songEnded() const;
    double songDuration() const;

    // Songs and scenes.
    void playTrack(std::shared_ptr<Track> track);
    void buildSceneTimeline();
    void chooseRunScene(const SongTraits& traits, uint64_t seed);
    void newScene(float seconds);
    // The base scene with the level variant of phase i (the base scene itself
    // without a song or phases).
    Scene sceneForPhase(int i) const;
    int transitionStyleFor(TransitionKind kind);
    void printSceneLine() const;
    // Replays a transition into the scene on screen (or the one waiting): an accent.
    void refreshTransition(float strength);
    void refreshOnSection();
    void switchSceneLevel();
    void toggleFullscreen();

    // Gravity and the computer player.
    void applyGravity(double songTime, float dt);
    void autoplayStep(float dt);

    std::vector<HudText> buildHud(float dt);

    // Capture modes.
    void placeCaptureClock();
    void captureStep(float dt);
    // The shot's countdown for one frame (with the forced effect and the review
    // board on their marks); true when the frame just drawn is the shot.
    bool advanceShotTimer(float dt);
    void forceEffect();
    void recordClipFrame();
    // Ends the recording: `cutShort` when the run ends before the clip's last
    // frame (a stop, the window closed).
    void finishClip(bool cutShort);
    // What a stop left undone (the clip not begun, shots not taken), on standard error.
    void reportStop() const;
    double firstDropTime() const;
    void printReviewJson() const;
};

// ORV_TEST_SKIP's period in seconds; 0 (off) unless positive and finite.
float readTestSkipSeconds(const char* text);

// The pause before the next load after `failures` failed loads in a row:
// none after the first, then 1 s doubling up to 8 s.
float loadRetryDelay(int failures);
