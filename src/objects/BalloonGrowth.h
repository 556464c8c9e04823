#pragma once
// What both balloon shots do each frame once attached: draw the string to the holder point and grow
// towards full size (fast at first: each frame closes a share `t` of the remaining gap).
#include "engine/render/LineRenderer.h"

namespace balloons {
void grow(eng::Component& balloon, eng::LineRenderer* string, const eng::GameObject* holder, float& t, float rate);
} // namespace balloons
