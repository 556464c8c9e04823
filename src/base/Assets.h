#pragma once
// Where the game's assets are, for every executable.
#include <string>

namespace quiver {

// The folder of the running executable ("" when it cannot be read).
std::string executableDir();
// The assets folder: $QUIVER_ASSETS when set; else share/quiver/assets of the prefix the executable
// is installed in (<exe dir>/../share/quiver/assets); else, for an executable of the build tree
// only, the source tree's assets. When none exists, the installed path (so errors name it).
std::string assetsDir();
// assetsDir() + "/" + relative.
std::string assetPath(const std::string& relative);

} // namespace quiver
