#pragma once
// The level table: one record of ammunition per level, level N at index N - 1.
#include "engine/Data.h"

#include <string>
#include <vector>

struct LevelData {
    int KnifeForLevel = 0;
    int BaloonForLevel = 0;
    int BombForLevel = 0;
    int Par = -1;     // the fewest bow shots the level is won in (-1: not known); the stars rest on it
    std::string Info; // for level designers; nothing reads it
};

class Pyxa_MyScriptableObjectClass {
  public:
    std::string objectName = "GameData";
    std::vector<LevelData> Levels;
};

// A data asset by name: assets/data/<name>.json.
template <>
struct eng::ResourceTraits<Pyxa_MyScriptableObjectClass> {
    static constexpr const char* kind = "data asset";
    static std::shared_ptr<Pyxa_MyScriptableObjectClass> load(const std::string& path, std::string& error);
};
