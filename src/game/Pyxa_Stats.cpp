/*
 * Reads the stored score once, at start; a missing key shows 0.
 */
#include "Pyxa_Stats.h"

#include "engine/io/PrefsStore.h"

QUIVER_COMPONENT(Pyxa_Stats)

using namespace eng;

void Pyxa_Stats::start() {
    if (InfiniteScore) InfiniteScore->setText(std::to_string(PrefsStore::global().getInt("inf_Score", 0)));
}
