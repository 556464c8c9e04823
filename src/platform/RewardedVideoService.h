#pragma once
// Stand-in of the rewarded-video service SDK: once initialised with a game id it keeps a video of its
// default placement ready by itself (settings "ads.unity.reward": fill, latency; "ads.unity.supported"),
// shows it over the game and reports how the show ended.
#include <functional>
#include <string>

namespace rewardedvideo {

enum class ShowResult { Finished, Skipped, Failed };

struct ShowOptions {
    std::function<void(ShowResult)> resultCallback;
};

class Advertisement {
  public:
    static bool isSupported();
    static bool isInitialized();
    // Starts the service; an empty game id leaves it uninitialised.
    static void Initialize(const std::string& gameId);
    // A video of the placement (empty: the default one) is ready to show.
    static bool IsReady(const std::string& placement = "");
    // Shows the ready video; without one the result is Failed at once.
    static void Show(const std::string& placement, ShowOptions options);
    // Back to an uninitialised service (a new engine starts from nothing).
    static void reset();
};

} // namespace rewardedvideo
