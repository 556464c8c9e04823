/*
 * Holds only the registration, as the component does nothing itself.
 */
#include "Pyxa_s.h"

#include "engine/Data.h"

QUIVER_COMPONENT(Pyxa_s)
