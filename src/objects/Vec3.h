#pragma once
// Three-axis values of the motion scripts ([x, y] or [x, y, z] in data); the scene is 2D, so z
// drives rotation about the view axis and is otherwise carried along.
#include "engine/Data.h"

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

template <>
struct eng::FieldIO<Vec3> {
    static void read(const nlohmann::json& j, Vec3& out, LoadContext& ctx);
};
