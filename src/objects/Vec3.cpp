/*
 * Reads a JSON array of two or three numbers into a Vec3; z stays 0 when absent, so [3, 4] gives
 * (3, 4, 0).
 */
#include "Vec3.h"

#include "engine/DataLoader.h"

void eng::FieldIO<Vec3>::read(const nlohmann::json& j, Vec3& out, LoadContext& ctx) {
    if (!j.is_array() || j.size() < 2 || j.size() > 3) ctx.fail("expected [x, y, z], got " + j.dump());
    double v[3] = {0, 0, 0};
    for (size_t i = 0; i < j.size(); ++i)
        readNumber(j[i], v[i], ctx);
    out = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}
