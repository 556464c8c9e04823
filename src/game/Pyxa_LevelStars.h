#pragma once
// The won panel's stars, lit by the bow shots of this attempt against the level's par (a friend hit
// on the way gives 1); the level's best is kept. `parBadge` shows the par as a picture: entry N of
// `parPictures` for par N (the last one for a higher par; the first for a par not known).
#include "engine/Data.h"
#include "engine/ui/Image.h"

#include <vector>

class Pyxa_LevelStars : public eng::Component {
  public:
    eng::Ref<eng::Image> parBadge;
    std::vector<eng::SpriteRef> parPictures;
    int shownStars = 0; // stars of this win

    void onEnable() override;

    static void describe(eng::Describe<Pyxa_LevelStars>& d) {
        d.field("parBadge", &Pyxa_LevelStars::parBadge).field("parPictures", &Pyxa_LevelStars::parPictures);
    }
};
