#pragma once

namespace solver {
// Runs `quiver-solve --check [--data-dir DIR] [--seconds S]` (the arguments as `quiver --check` takes
// them) with the solver standing in for missing winning inputs; returns the exit status.
int checkLevels(int argc, char** argv);
} // namespace solver
