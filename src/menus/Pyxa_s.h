#pragma once
// A marker component of the menu scene, without behaviour.
#include "engine/Component.h"

class Pyxa_s : public eng::Component {};
