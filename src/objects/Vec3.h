#pragma once
// Three-axis values of the motion scripts ([x, y] or [x, y, z] in data); the scene is 2D, so z
// drives rotation about the view axis and is otherwise carried along.
#include "engine/Data.h"

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

template <>
struct eng::FieldIO<Vec3> {
    static void read(const nlohmann::json& j, Vec3& out, LoadContext& ctx) {
        if (!j.is_array() || j.size() < 2 || j.size() > 3) ctx.fail("expected [x, y, z], got " + j.dump());
        double v[3] = {0, 0, 0};
        for (size_t i = 0; i < j.size(); ++i)
            readNumber(j[i], v[i], ctx);
        out = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
    }
};
