/*
 * Stores 1 in the global preferences under the active scene's name when enabled.
 */
#include "Pyxa_LevelComplete.h"

#include "engine/Engine.h"
#include "engine/io/PrefsStore.h"

QUIVER_COMPONENT(Pyxa_LevelComplete)

using namespace eng;

void Pyxa_LevelComplete::onEnable() { PrefsStore::global().setInt(Engine::get().activeScene().name(), 1); }
