/*
 * Fills the three texts of one row and gives them a common colour. The player's own row is tested
 * before the rank, so a player at rank 1 gets _mecolor, not _1color. A text reference may be unset
 * and is tested before use.
 */
#include "ItemLeaderboard.h"

#include "OnlineStorage.h"

QUIVER_COMPONENT(ItemLeaderboard)

namespace {
// The divisor has to be a float: 221 becomes about 0.867, where integer division would give 0.
eng::Color rgba(int r, int g, int b, int a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
} // namespace

ItemLeaderboard::ItemLeaderboard()
    : _1color(rgba(255, 221, 0, 255)), _2color(rgba(254, 169, 228, 255)), _3color(rgba(143, 251, 255, 255)),
      _mecolor(rgba(255, 249, 163, 255)), _defaultcolor(rgba(255, 131, 5, 255)) {}

void ItemLeaderboard::SetData(int idRank, std::string _name, std::string _score, bool isMe) {
    // A long name may be in encrypted form, so displayName decodes it where it can.
    if (_txtName) _txtName->setText(online::displayName(_name));
    if (_txtScore) _txtScore->setText(std::move(_score));
    if (_txtRank) _txtRank->setText(std::to_string(idRank));
    eng::Color c = isMe            ? _mecolor
                   : idRank == 1   ? _1color
                   : idRank == 2   ? _2color
                   : idRank == 3   ? _3color
                                   : _defaultcolor;
    for (auto* t : {_txtRank.get(), _txtName.get(), _txtScore.get()})
        if (t) t->color = c;
}

void ItemLeaderboard::Clear() {
    for (auto* t : {_txtRank.get(), _txtName.get(), _txtScore.get()})
        if (t) t->setText("");
}
