#pragma once
// The user's folders of the program, by the XDG base-directory rule: an absolute $XDG_DATA_HOME or
// $XDG_STATE_HOME (a relative one is ignored), else the home folder's .local/share or .local/state,
// each with "quiver" appended.
#include <string>

namespace quiver {

enum class UserFolder { Data, State };

// $XDG_DATA_HOME/quiver (preferences, caches, scores) or $XDG_STATE_HOME/quiver (logs). Not created.
std::string userFolder(UserFolder kind);

} // namespace quiver
