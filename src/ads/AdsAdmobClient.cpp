/*
 * Registers the Admob client as a component; AdsMobileClient does the work.
 */
#include "AdsAdmobClient.h"

#include "engine/Data.h"

QUIVER_COMPONENT(AdsAdmobClient)
