// `quiver --check` asks the solver's coarse search for a level that has no stored winning input.
#include "Solver.h"
#include "core/LevelCheck.h"

namespace {
const bool registered = [] {
    check::setSolver([](const std::string& assetsDir, const check::SceneInfo& s) {
        return solver::findWinningInput(assetsDir, s.name);
    });
    return true;
}();
} // namespace
