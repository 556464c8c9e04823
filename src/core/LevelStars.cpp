/*
 * Rates a won level by its shots, keeps the best rating per scene in the preference store and
 * paints a rating onto a row of images.
 */
#include "LevelStars.h"

#include "engine/GameObject.h"
#include "engine/io/PrefsStore.h"
#include "engine/ui/Image.h"

#include <algorithm>

namespace core {

namespace {
const eng::Color kLit{0.961f, 0.773f, 0.259f, 1}; // the gold of the won panel
const eng::Color kDim{0.25f, 0.22f, 0.3f, 0.35f};
} // namespace

int starsForShots(int shots, int par) {
    if (par < 0) par = 1;
    // With par 3, 3 shots give 3 stars, 4 give 2, and 5 or more give 1.
    return shots <= par ? 3 : shots == par + 1 ? 2 : 1;
}

std::string starsKey(std::string_view sceneName) { return std::string(sceneName) + "_stars"; }

int bestStars(std::string_view sceneName) {
    return std::clamp(eng::PrefsStore::global().getInt(starsKey(sceneName), 0), 0, 3);
}

int recordStars(std::string_view sceneName, int stars) {
    int best = std::max(bestStars(sceneName), std::clamp(stars, 0, 3));
    eng::PrefsStore::global().setInt(starsKey(sceneName), best);
    return best;
}

void showStars(eng::GameObject* row, int stars) {
    if (!row) return;
    int i = 0;
    for (auto& child : row->children()) {
        if (auto* img = child->getComponent<eng::Image>())
            img->color = i < stars ? kLit : kDim;
        // Counts children without an image too, so such a child uses up a star position.
        ++i;
    }
}

} // namespace core
