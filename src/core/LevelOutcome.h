#pragma once
// How the current attempt at a level stands, for parts of the game that may not include the gameplay
// folder (the help overlay). The gameplay side registers the source once.
#include <functional>

namespace core {

struct LevelOutcome {
    bool inLevel = false;  // the scene has a game manager
    bool GameOver = false; // the attempt is lost (or the bow stopped after an ally hit)
    bool gamewin = false;  // the won panel has shown
};

using LevelOutcomeSource = std::function<LevelOutcome()>;
void setLevelOutcomeSource(LevelOutcomeSource source);
// The outcome from the registered source; a default (not in a level) when none is registered.
LevelOutcome levelOutcome();

} // namespace core
