/*
 * Picks the folder from the environment, then the password database, and at last the current
 * folder.
 */
#include "base/Xdg.h"

#include <cstdlib>
#include <filesystem>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quiver {

std::string userFolder(UserFolder kind) {
    const bool data = kind == UserFolder::Data;
    // An empty value fails the slash test too, so it counts as unset.
    if (const char* xdg = std::getenv(data ? "XDG_DATA_HOME" : "XDG_STATE_HOME"); xdg && *xdg == '/')
        return (fs::path(xdg) / "quiver").string();
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        // pw_dir points into storage a later getpwuid call may overwrite, so it is used at once.
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    if (home && *home) return (fs::path(home) / ".local" / (data ? "share" : "state") / "quiver").string();
    return (fs::current_path() / (data ? "quiver-data" : "quiver-state")).string();
}

} // namespace quiver
