/*
 * Puts the MOG client through the engine's component macro; AdsMobileClient supplies its
 * behaviour.
 */
#include "AdsMOGClient.h"

#include "engine/Data.h"

QUIVER_COMPONENT(AdsMOGClient)
