#pragma once
// Stars of a won level: 1 + arrows left at the win, at most 3 (3 arrows given, won with the first:
// 3 stars; with the last: 1 star). The best stars of a level are stored under "<scene>_stars", apart
// from the level's own completion key.
#include <string>
#include <string_view>

namespace eng {
class GameObject;
}

namespace core {

int starsForArrowsLeft(int arrowsLeft);
std::string starsKey(std::string_view sceneName);
int bestStars(std::string_view sceneName);
// Keeps the higher of the stored best and `stars`; returns the best.
int recordStars(std::string_view sceneName, int stars);
// Lights the first `stars` images among the children of `row` and dims the rest.
void showStars(eng::GameObject* row, int stars);

} // namespace core
