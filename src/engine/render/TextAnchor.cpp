/*
 * Reads a text alignment from JSON, by name or number, and splits it into column and row steps.
 * Both rely on the enum running row by row, three to a row.
 */
#include "TextAnchor.h"
#include "engine/DataLoader.h"

namespace eng {

namespace {
// Same order as TextAnchor, since the matching index is cast to it.
const char* kAnchorNames[] = {"UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
                              "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
}

void FieldIO<TextAnchor>::read(const nlohmann::json& j, TextAnchor& out, LoadContext& ctx) {
    if (j.is_number_integer() && j.get<int>() >= 0 && j.get<int>() <= 8) {
        out = static_cast<TextAnchor>(j.get<int>());
        return;
    }
    if (j.is_string())
        for (int i = 0; i < 9; ++i)
            if (j.get<std::string>() == kAnchorNames[i]) {
                out = static_cast<TextAnchor>(i);
                return;
            }
    ctx.fail("expected an alignment such as \"UpperLeft\", \"MiddleCenter\" or \"LowerRight\", got " +
             jsonfile::quote(j));
}

// MiddleRight is 5: 5 % 3 - 1 = 1 (right) and 5 / 3 - 1 = 0 (middle).
int horizontalAlign(TextAnchor a) { return static_cast<int>(a) % 3 - 1; }
int verticalAlign(TextAnchor a) { return static_cast<int>(a) / 3 - 1; }

} // namespace eng
