/*
 * Registers the Adx client as a component; AdsMobileClient does the work.
 */
#include "AdsAdxClient.h"

#include "engine/Data.h"

QUIVER_COMPONENT(AdsAdxClient)
