// `quiver-solve --check`: the level check of `quiver --check`, with the solver's coarse search finding
// a winning input for a level that has no stored one.
#include "CheckSolver.h"

#include "Solver.h"
#include "check/LevelCheck.h"
#include "engine/Runner.h"

namespace solver {

int checkLevels(int argc, char** argv) {
    check::setSolver([](const std::string& assetsDir, const check::SceneInfo& s) {
        return findWinningInput(assetsDir, s.name);
    });
    return eng::runMain(argc, argv);
}

} // namespace solver
