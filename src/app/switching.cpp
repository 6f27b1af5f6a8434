// Starting songs and choosing the scenes that go with them.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>

#include "app/app.h"
#include "game/scene_generator.h"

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
    std::printf("[app] now playing: %s\n", currentTrack->title.c_str());
    ++sceneCounter;
    library.prefetch(runSeed + sceneCounter * 7919);
}

void App::chooseRunScene(const SongTraits& traits, uint64_t seed) {
    if (!options.sceneCode.empty()) {
        bool ok = false;
        Scene scene = sceneFromCode(options.sceneCode, &ok);
        if (ok) {
            baseScene = std::move(scene);
            return;
        }
        std::fprintf(stderr, "[app] bad scene code '%s', using a random scene\n", options.sceneCode.c_str());
        // Reported once: later songs draw their scenes.
        options.sceneCode.clear();
    }
    baseScene = makeScene(traits, seed);
}

void App::newScene(float) {}

void App::toggleFullscreen() {}
