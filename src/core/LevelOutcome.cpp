/*
 * Holds one replaceable callback that reports the level's state and asks it afresh on each query.
 */
#include "LevelOutcome.h"

namespace core {
namespace {
LevelOutcomeSource& source() {
    static LevelOutcomeSource s;
    return s;
}
} // namespace

void setLevelOutcomeSource(LevelOutcomeSource s) { source() = std::move(s); }

LevelOutcome levelOutcome() { return source() ? source()() : LevelOutcome{}; }

} // namespace core
