#pragma once
// One attempt at a level on an engine of its own, exactly as `quiver --headless --scene L --input F`
// plays it: same seed, same frame loop, same scripted input; it stops as soon as the outcome is known.
// Attempts on different threads share nothing that they change.
#include "Solver.h"

#include <optional>

namespace solver::detail {

using Settings = std::optional<nlohmann::json>;

// Loads the level, runs its first frame and reads the bow, the ammunition and the enemies.
LevelInfo inspect(const std::string& assetsDir, const std::string& level, uint64_t seed, const Settings& settings);

// Plays `shots` (as toScript writes them) from the level's start.
Outcome simulate(const LevelInfo& level, const std::vector<Shot>& shots, const Timing& t, uint64_t seed,
                 const Settings& settings);

// Plays a scripted input as it stands (its own times), followed `t.flightSeconds` after its last drag.
Outcome simulateScript(const LevelInfo& level, const nlohmann::json& script, const Timing& t, uint64_t seed,
                       const Settings& settings);

// The settings setUpProcess loaded (nullptr before it ran), and the data folder it was given.
const nlohmann::json* processSettings();
const std::string& processDataDir();

} // namespace solver::detail
