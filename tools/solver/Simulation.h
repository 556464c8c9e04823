#pragma once
// One attempt at a level in this process, exactly as `quiver --headless --scene L --input F` plays
// it: same seed, same frame loop, same scripted input; it stops as soon as the outcome is known.
#include "Solver.h"

namespace solver::detail {

// Loads the level, runs its first frame and reads the bow, the ammunition and the enemies.
LevelInfo inspect(const std::string& assetsDir, const std::string& level, uint64_t seed);

// Plays `shots` (as toScript writes them) from the level's start.
Outcome simulate(const LevelInfo& level, const std::vector<Shot>& shots, const Timing& t, uint64_t seed);

// Makes this process fit to simulate: no console echo, no log file, 1280x720 headless screen.
void quietProcess();

} // namespace solver::detail
