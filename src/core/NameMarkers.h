#pragma once
// Objects are classified by substrings of their names ("Char", "Allie", "rope", ...): ordinal,
// case-sensitive.
#include "engine/GameObject.h"

#include <string_view>

inline bool hasMarker(const eng::GameObject& o, std::string_view marker) {
    return o.name.find(marker) != std::string::npos;
}
