#pragma once
// Marks the shop screen; the shop is authored data only.
#include "engine/Component.h"

class Pyxa_ShopScript : public eng::Component {};
