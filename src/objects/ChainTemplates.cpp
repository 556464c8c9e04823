// The rope's link templates as they are drawn: each one's width, measured from its sprites, and the
// templates a rope could not collide with.
#include "Chain.h"

#include "engine/DataLoader.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/render/SpriteRenderer.h"

#include <algorithm>

using namespace eng;

// Gives 0 for a negative index and for an entry measureWidths has not reached, so callers need no
// range check.
float Chain::templateWidth(int i) const {
    return i >= 0 && static_cast<size_t>(i) < _prefabsListWidths.size()
               ? _prefabsListWidths[static_cast<size_t>(i)]
               : 0.0f;
}

// Builds a throwaway instance of each template and takes the extent of its sprites along x. Widths
// share their indices with prefabsList; after a drop they cover just the entries before the
// dropped one.
void Chain::measureWidths() {
    _prefabsListWidths.clear();
    for (size_t i = 0; i < prefabsList.size(); ++i) {
        GameObject* probe = prefabsList[i] ? instantiate(prefabsList[i], {0, 0}, 0) : nullptr;
        // The box includes the origin even when no sprite does: a sprite spanning x 1 to 3
        // measures 3, not 2.
        float minX = 0, maxX = 0, minY = 0, maxY = 0; // from an empty box at the origin
        if (probe) {
            probe->setActive(false);
            probe->transform().setLocalScale({1, 1});
            // Cancels the probe's own placement, so the corners come out in the template's local
            // units.
            Affine toRoot = probe->transform().worldMatrix().inverse();
            for (SpriteRenderer* r : probe->getComponentsInChildren<SpriteRenderer>(true)) {
                if (!r->sprite()) continue;
                Vec2 size = r->drawnSize(), pivot = r->sprite()->pivot;
                Affine m = toRoot * r->transform().worldMatrix();
                // The pivot is a fraction of the size: width 2 with pivot 0.5 runs from -1 to 1.
                const Vec2 corners[4] = {{-pivot.x * size.x, -pivot.y * size.y},
                                         {(1 - pivot.x) * size.x, -pivot.y * size.y},
                                         {-pivot.x * size.x, (1 - pivot.y) * size.y},
                                         {(1 - pivot.x) * size.x, (1 - pivot.y) * size.y}};
                // All four corners are needed because a child may be turned: a centred 2 by 1
                // sprite at 90 degrees is 1 wide.
                for (Vec2 c : corners) {
                    Vec2 p = m.point(c);
                    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
                }
            }
            destroy(probe);
        }
        // A null template ends here too, its box still being empty. One with height but no width
        // stays, with width 0.
        if (maxX - minX <= 0 && maxY - minY <= 0) {
            // Nothing drawn: the template cannot be laid out; it leaves the list and measuring stops.
            log::warn("Chain " + gameObject().path() + ": link template without size dropped");
            prefabsList.erase(prefabsList.begin() + static_cast<long>(i));
            return;
        }
        _prefabsListWidths.push_back(maxX - minX);
    }
}

// Compares data pointers position by position, so a changed order counts as different.
bool Chain::prefabListAndCloneIsDifferent() const {
    if (prefabsList.size() != prefabListClone.size()) return true;
    for (size_t i = 0; i < prefabsList.size(); ++i)
        if (prefabsList[i].data() != prefabListClone[i].data()) return true;
    return false;
}

// Returns one "\n-name" entry per template lacking a collider, or an empty string when there is
// none to report.
std::string Chain::namePrefabsWitoutColliders() const {
    std::string out;
    for (const auto& t : prefabsList) {
        if (!t) continue;
        bool has = false;
        // The lambda receives itself as `self` to recurse; one match at any depth, such as
        // "BoxCollider2D", is enough.
        auto visit = [&](auto& self, const nlohmann::json& n) -> void {
            if (n.contains("components"))
                for (auto& c : n["components"])
                    if (std::string type = c.value("type", ""); type.find("Collider2D") != std::string::npos)
                        has = true;
            if (n.contains("children"))
                for (auto& ch : n["children"])
                    self(self, ch);
        };
        visit(visit, t.data()->root);
        if (!has) out += "\n-" + t.name();
    }
    return out;
}
