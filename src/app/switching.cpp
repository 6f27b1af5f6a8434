// Starting songs and choosing the scenes that go with them: each song's base
// scene, its level variants as the song moves between CALM, MID and PEAK,
// refresh transitions at section starts and level-ups, new scenes on request,
// the wipe shape of every transition, the scene lines, and fullscreen.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "game/scene_code.h"
#include "game/scene_generator.h"
#include "game/scene_levels.h"
#include "music/ascii_title.h"
#include "system/platform.h"
#include "music/queries.h"
#include "music/sections.h"

namespace {

// Shapes 9 to 18 are never chosen by the game.
constexpr TransitionWeights RISING = {3.0f, 2.5f, 0.3f, 1.0f, 1.0f, 1.5f, 1.0f, 1.5f, 1.0f, 0, 0, 0, 0,
                                      0,    0,    0,    0,    0,    0,    0.8f, 1.2f, 1.0f, 3.0f, 3.0f, 2.5f};
// Each table gives one weight per wipe shape, by shape number: falling favours shapes 7 and 24
// (3.5 each) where rising favours 0, 22 and 23 (3.0 each).
constexpr TransitionWeights FALLING = {0.5f, 0.3f, 2.5f, 1.0f, 1.0f, 0.7f, 1.5f, 3.5f, 1.0f, 0, 0, 0, 0,
                                       0,    0,    0,    0,    0,    0,    0.8f, 0.8f, 2.5f, 2.0f, 2.5f, 3.5f};
constexpr TransitionWeights REFRESH = {1.0f, 1.5f, 0.8f, 1.2f, 1.2f, 0.6f, 1.2f, 0, 1.2f, 0, 0, 0, 0,
                                       0,    0,    0,    0,    0,    0,    0.8f, 1.0f, 0, 2.0f, 1.5f, 0};
constexpr TransitionWeights NEW_SCENE = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 2.0f, 1.0f, 0, 0, 0, 0,
                                         0,    0,    0,    0,    0,    0,    1.0f, 1.0f, 1.5f, 2.5f, 2.5f, 2.5f};

constexpr float NEW_SONG_SECONDS = 3.5f;
constexpr float REFRESH_SECONDS = 1.6f;
// Sections are looked up this far ahead of the song clock, so a refresh starts 0.45 s before its
// section begins.
constexpr double SECTION_LOOK_AHEAD = 0.45;
// Only how far ahead switchSceneLevel looks for the next phase; the lead from levelSwitch decides
// when the switch fires inside that window.
constexpr double PHASE_LOOK_AHEAD = 1.5;

} // namespace

const TransitionWeights& transitionWeights(TransitionKind kind) {
    switch (kind) {
    case TransitionKind::Rising: return RISING;
    case TransitionKind::Falling: return FALLING;
    case TransitionKind::Refresh: return REFRESH;
    case TransitionKind::NewScene: break;
    }
    return NEW_SCENE;
}

// Subtracts each weight, negatives as zero, from total times u until the rest reaches zero: with
// weights 1 and 3 first and the rest zero, total is 4 and u 0.5 gives r 2, which drops to 1 after
// shape 0 and to -2 after shape 1, so shape 1.
int weightedShapeAt(float u, const TransitionWeights& weights) {
    float total = 0.0f;
    for (float w : weights) total += std::max(w, 0.0f);
    float r = total * u;
    for (int shape = 0; shape < WIPE_SHAPE_COUNT; ++shape) {
        r -= std::max(weights[shape], 0.0f);
        if (r <= 0.0f) return shape;
    }
    return WIPE_SHAPE_COUNT - 1;
}

int pickWeighted(uint64_t& state, const TransitionWeights& weights) {
    return weightedShapeAt(rng::uniform(state), weights);
}

int App::transitionStyleFor(TransitionKind kind) {
    return pickWeighted(sceneRng, transitionWeights(kind));
}

// Without a track or phases the base scene stands; otherwise the index is clamped, e.g. -2 gives
// phase 0 and 5 with three phases gives phase 2, and that phase's level and energy pick the
// variant.
Scene App::sceneForPhase(int i) const {
    if (!currentTrack || timeline.phases.empty()) return baseScene;
    const TimelinePhase& phase = timeline.phases[std::clamp<size_t>(i < 0 ? 0 : i, 0, timeline.phases.size() - 1)];
    return sceneForLevel(baseScene, phase.level, phase.energy);
}

// currentTrack is set first because buildSceneTimeline reads its analysis and sceneForPhase
// returns the bare base scene while it is empty.
void App::playTrack(std::shared_ptr<Track> track) {
    const bool first = !currentTrack;
    currentTrack = std::move(track);
    audio.setTrack(currentTrack);
    // The help lines fade out 14 s after the music starts.
    if (first && helpVisible) helpTime = 14.0f;
    playTime = 0.0f;
    phaseIndex = 0;
    sectionIndex = 0;
    musicSpeed = -1.0f;
    lastBeatPos = -1.0;
    simClock = 0.0;
    std::printf("[app] now playing: %s\n", terminalSafe(currentTrack->title).c_str());
    // Bumped before it seeds anything, so each song mixes a different counter into the run seed.
    ++sceneCounter;
    buildSceneTimeline();

    const SongTraits& traits = currentTrack->analysis.traits;
    if (!first) {
        chooseRunScene(traits, runSeed ^ splitmix64(sceneCounter));
        // A later song always wipes into its first phase over NEW_SONG_SECONDS with strength 0.
        renderer.setScene(sceneForPhase(0), true, transitionStyleFor(TransitionKind::NewScene), NEW_SONG_SECONDS,
                          0.0f);
    } else {
        // The first song keeps the start-up scene unless a scene code or a review asks for one;
        // then that scene is set with the transition flag off and 0.01 s, at the phase the song
        // opens in.
        phaseIndex = phaseIndexAt(timeline, 0.0);
        // A review shows a scene made for this song.
        if (options.reviewShot()) chooseRunScene(traits, runSeed ^ splitmix64(sceneCounter));
        // Otherwise the start-up scene stays, without a variant, until the first level switch.
        if (!options.sceneCode.empty() || options.reviewShot())
            renderer.setScene(sceneForPhase(phaseIndex), false, 0, 0.01f, 0.0f);
    }
    sceneNameTime = 8.0f;
    printSceneLine();
    library.prefetch(runSeed + sceneCounter * 7919);
}

// Needs currentTrack set; prints sections as type@start and phases as L<level>@start in whole
// seconds, e.g. L2@64 for a PEAK phase starting at 64 s.
void App::buildSceneTimeline() {
    const SongAnalysis& analysis = currentTrack->analysis;
    timeline = computeSceneTimeline(analysis);
    std::printf("[app] structure:");
    for (const Section& s : analysis.sections)
        std::printf(" %s@%.0f", sectionTypeName(static_cast<unsigned>(s.type)), s.start);
    std::printf("\n[app] scene levels:");
    for (const TimelinePhase& p : timeline.phases) std::printf(" L%d@%.0f", p.level, p.start);
    std::printf("\n[app] %zu scene changes, %zu pulse zones\n", timeline.phases.size() - 1, timeline.zones.size());
}

void App::chooseRunScene(const SongTraits& traits, uint64_t seed) {
    // A valid scene code wins for every song; a bad one is reported and cleared, so this call and
    // all later ones fall through to makeScene.
    if (!options.sceneCode.empty()) {
        bool ok = false;
        Scene scene = sceneFromCode(options.sceneCode, &ok);
        if (ok) {
            baseScene = std::move(scene);
            return;
        }
        std::fprintf(stderr, "[app] bad scene code '%s', using a random scene\n",
                     terminalSafe(options.sceneCode).c_str());
        // Reported once: later songs draw their scenes.
        options.sceneCode.clear();
    }
    baseScene = makeScene(traits, seed);
}

void App::newScene(float seconds) {
    ++sceneCounter;
    const SongTraits traits = currentTrack ? currentTrack->analysis.traits : SongTraits{};
    baseScene = makeScene(traits, runSeed ^ splitmix64(sceneCounter * 5369127));
    renderer.setScene(sceneForPhase(phaseIndex), true, transitionStyleFor(TransitionKind::NewScene), seconds, 0.0f);
    sceneNameTime = 6.0f;
    printSceneLine();
}

void App::printSceneLine() const {
    // The second line is a command that shows this scene again with this song:
    // its path pastes back exactly, and nothing in it acts on the terminal.
    std::printf("[app] scene: %s (lock effect: %s)\n[app] same scene: orvalis --scene %s",
                baseScene.description.c_str(), lockEffectName(baseScene.lockEffect), baseScene.code.c_str());
    if (currentTrack) std::printf(" %s", shellQuoteToPrint(currentTrack->path).c_str());
    std::printf("\n");
}

void App::refreshTransition(float strength) {
    // Into the scene waiting, when one waits, so that a queued level change stays.
    const Scene& target = renderer.hasPending ? renderer.pending : renderer.current;
    renderer.setScene(target, true, transitionStyleFor(TransitionKind::Refresh), REFRESH_SECONDS, strength);
}

void App::refreshOnSection() {
    const std::vector<Section>& sections = currentTrack->analysis.sections;
    if (sections.empty()) return;
    const int idx = sectionIndexAt(currentTrack->analysis, songClock + SECTION_LOOK_AHEAD);
    // Acts only when moving forward into a later section; after a seek back idx is lower and is
    // merely stored at the end.
    if (idx > sectionIndex) {
        const Section& s = sections[idx];
        // Looking just past the section start finds a phase beginning there, and starts within 50
        // ms count as the same moment.
        const int p = phaseIndexAt(timeline, s.start + 0.01);
        const bool phaseStartsHere =
            p < static_cast<int>(timeline.phases.size()) && std::abs(timeline.phases[p].start - s.start) <= 0.05;
        // A new phase brings its own transition.
        if (!phaseStartsHere && s.end - s.start >= 8.0) {
            refreshTransition(s.type == CHORUS || s.type == DROP ? 0.5f : 0.3f);
            std::printf("[app] refresh (%s)\n", sectionTypeName(static_cast<unsigned>(s.type)));
        }
    }
    sectionIndex = idx;
}

void App::switchSceneLevel() {
    const std::vector<TimelinePhase>& phases = timeline.phases;
    if (phases.empty()) return;
    const int cur = std::clamp(phaseIndex, 0, static_cast<int>(phases.size()) - 1);
    const int nxt = phaseIndexAt(timeline, songClock + PHASE_LOOK_AHEAD);
    if (nxt == cur) return;
    const TimelinePhase& next = phases[nxt];
    // Rising compares levels, not indices, so a later phase of lower level counts as falling.
    const bool rising = next.level > phases[cur].level;
    const LevelSwitch& change = levelSwitch(rising);
    // A seek back switches at once.
    if (songClock + change.lead < next.start && nxt > cur) return;

    phaseIndex = nxt;
    // Strength 1 for a rise into PEAK, 0.5 for a rise into MID, 0 for any fall.
    const float strength = rising ? (next.level > 1 ? 1.0f : 0.5f) : 0.0f;
    renderer.setScene(sceneForPhase(nxt), true,
                      transitionStyleFor(rising ? TransitionKind::Rising : TransitionKind::Falling),
                      change.seconds, strength);
    // Taking the phase's section here keeps refreshOnSection from refreshing that same section
    // again.
    sectionIndex = next.section;
    const std::vector<Section>& sections = currentTrack->analysis.sections;
    const bool known = next.section >= 0 && next.section < static_cast<int>(sections.size());
    std::printf("[app] scene level %d (%s, energy %.2f)%s\n", next.level,
                known ? sectionTypeName(static_cast<unsigned>(sections[next.section].type)) : "",
                known ? sections[next.section].energy : next.energy, rising ? " rising" : "");
}

void App::toggleFullscreen() {
    // Leaving fullscreen restores the position and size saved on entering; GLFW ignores the
    // refresh rate for a windowed window.
    if (glfwGetWindowMonitor(window) != nullptr) {
        glfwSetWindowMonitor(window, nullptr, windowRect[0], windowRect[1], windowRect[2], windowRect[3], 0);
        return;
    }
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr) return;
    glfwGetWindowPos(window, &windowRect[0], &windowRect[1]);
    glfwGetWindowSize(window, &windowRect[2], &windowRect[3]);
    glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}
