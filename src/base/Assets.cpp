/*
 * Finds the assets folder by trying the environment, the install prefix and the build tree in that
 * order.
 */
#include "base/Assets.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace quiver {

std::string executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return "";
    return exe.parent_path().string();
}

namespace {
// An executable below the build folder may fall back to the source tree; an installed one never does.
bool inBuildTree(const fs::path& exeDir) {
    std::error_code ec;
    fs::path build = fs::weakly_canonical(QUIVER_BUILD_DIR, ec);
    if (ec || build.empty()) return false;
    fs::path dir = fs::weakly_canonical(exeDir, ec);
    if (ec) return false;
    // Compares whole path components, so /src/build2 is not taken for a folder inside /src/build.
    auto [b, d] = std::mismatch(build.begin(), build.end(), dir.begin(), dir.end());
    return b == build.end();
}
} // namespace

std::string assetsDir() {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("QUIVER_ASSETS"); env && *env) return env;
    std::string exeDir = executableDir();
    std::error_code ec;
    // An executable in /opt/game/bin looks in /opt/game/share/quiver/assets.
    fs::path installed = fs::path(exeDir).parent_path() / "share" / "quiver" / "assets";
    if (!exeDir.empty() && fs::is_directory(installed, ec)) return installed.lexically_normal().string();
    // An unreadable executable path skips both checks and falls through to the last line.
    if (!exeDir.empty() && inBuildTree(exeDir)) return std::string(QUIVER_SOURCE_DIR) + "/assets";
    return installed.lexically_normal().string();
}

std::string assetPath(const std::string& relative) { return assetsDir() + "/" + relative; }

} // namespace quiver
