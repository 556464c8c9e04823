#pragma once
// The leaderboard popup: asks the score service for the board when it opens, fills up to 11 rows,
// and keeps the player's best score from the reply.
#include "ItemLeaderboard.h"
#include "engine/Data.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

class LeaderboardController : public eng::Component {
  public:
    static constexpr int kRows = 11;

    eng::Ref<eng::GameObject> _myBorder;
    eng::Ref<eng::Text> _txtLoading;
    eng::Ref<eng::GameObject> _changeNamePopup;
    std::vector<eng::Ref<eng::Image>> _imgCups;
    eng::Ref<eng::GameObject> parentItem;
    eng::TemplateRef _itemPrefabs;
    int modeID = 0;
    std::string _myName;
    int _myScore = 0;
    eng::Ref<eng::GameObject> _tempgameObject;
    int topScore = 0;
    std::array<eng::Ref<ItemLeaderboard>, kRows> _listItems;

    void awake() override;
    void onEnable() override;
    void update() override;

    // Shows the popup (the menu's leaderboard button); it loads as it opens.
    void Open();
    void BtnClick(int id);
    // Sends the board request (score 0, the player's name, mode 35); ReadData gets the reply.
    void LoadData();
    void ReadData(std::optional<std::string> data);
    void DeactivePopup();

    // The status line, also logged.
    void setStatus(const std::string& text);

    static void describe(eng::Describe<LeaderboardController>& d) {
        d.field("_myBorder", &LeaderboardController::_myBorder)
            .field("_txtLoading", &LeaderboardController::_txtLoading)
            .field("_changeNamePopup", &LeaderboardController::_changeNamePopup)
            .field("_imgCups", &LeaderboardController::_imgCups)
            .field("parentItem", &LeaderboardController::parentItem)
            .field("_itemPrefabs", &LeaderboardController::_itemPrefabs)
            .method("Open", &LeaderboardController::Open)
            .method("BtnClick", &LeaderboardController::BtnClick)
            .method("DeactivePopup", &LeaderboardController::DeactivePopup);
    }
};
