#pragma once
// Stars of a won level, by the level's par (the fewest bow shots it can be won in, kept in its level
// record; 0 for a level won by swipes alone): 3 stars at par or fewer, 2 at one shot over, 1 otherwise.
// A level without a par (below 0) counts as par 1. The best stars of a level are stored under "<scene>_stars", apart from its completion key.
#include <string>
#include <string_view>

namespace eng {
class GameObject;
}

namespace core {

int starsForShots(int shots, int par);
std::string starsKey(std::string_view sceneName);
int bestStars(std::string_view sceneName);
// Keeps the higher of the stored best and `stars`; returns the best.
int recordStars(std::string_view sceneName, int stars);
// Lights the first `stars` images among the children of `row` and dims the rest.
void showStars(eng::GameObject* row, int stars);

} // namespace core
