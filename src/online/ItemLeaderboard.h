#pragma once
// One row of the leaderboard: rank, name and score, coloured by rank or as the player's own row.
#include "engine/Data.h"
#include "engine/ui/Text.h"

#include <string>

class ItemLeaderboard : public eng::Component {
  public:
    eng::Ref<eng::Text> _txtRank;
    eng::Ref<eng::Text> _txtName;
    eng::Ref<eng::Text> _txtScore;
    eng::Color _1color;
    eng::Color _2color;
    eng::Color _3color;
    eng::Color _mecolor;
    eng::Color _defaultcolor;

    ItemLeaderboard();
    void SetIndex(int index) {}
    void SetData(int idRank, std::string _name, std::string _score, bool isMe);
    // Empties the three texts (a new opening before its reply).
    void Clear();

    static void describe(eng::Describe<ItemLeaderboard>& d) {
        d.field("_txtRank", &ItemLeaderboard::_txtRank)
            .field("_txtName", &ItemLeaderboard::_txtName)
            .field("_txtScore", &ItemLeaderboard::_txtScore);
    }
};
