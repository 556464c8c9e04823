/*
 * Holds only the registration, since the class has no code.
 */
#include "Pyxa_ShopScript.h"

#include "engine/Data.h"

QUIVER_COMPONENT(Pyxa_ShopScript)
