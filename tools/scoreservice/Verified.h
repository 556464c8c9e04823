#pragma once
// What both stores share about verified boards: the order of rows, the cursor text, the board of a
// period. Rows sort by stars (more first), then by the time the total was reached (earlier first),
// then by device.
#include "ScoreStore.h"

#include <optional>
#include <string>

namespace scores::verified {

struct Key {
    int64_t stars = 0;
    int64_t reachedMs = 0;
    std::string device;
};

// "<stars>.<reachedMs>.<device as hex>"; nullopt for a text that is not one.
std::string cursor(const Key& k);
std::optional<Key> parseCursor(const std::string& text);
// "all", or the ISO week of nowMs.
std::string period(Period p, int64_t nowMs);
// How many rows a page may ask for.
int clampLimit(int limit);

} // namespace scores::verified
