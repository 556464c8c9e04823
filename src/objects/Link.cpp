/*
 * Applies the component macro to Link, whose own code is all inline.
 */
#include "Link.h"

QUIVER_COMPONENT(Link)
