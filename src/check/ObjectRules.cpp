// Authoring rules of the level objects for the level checker: portal exits, rope link templates and
// way-points.
#include "LevelCheck.h"
#include "engine/Engine.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "objects/Chain.h"
#include "objects/Pyxa_InPortal.h"
#include "objects/Pyxa_OutPortal.h"
#include "objects/Pyxa_WayPoints.h"

#include <cmath>

using namespace eng;

namespace {

// Whether a world point lies in a trigger's shape, from the transform alone: a portal switched on later
// is inactive when the level loads and has no fixtures yet.
bool inside(const Collider2D& c, Vec2 world) {
    // The point in the collider's own space, with the transform's rotation and scale undone. The
    // box test uses it, while the circle test works in world units.
    Vec2 p = c.gameObject().transform().inverseTransformPoint(world) - c.offset;
    if (auto* circle = dynamic_cast<const CircleCollider2D*>(&c)) {
        Vec2 s = c.gameObject().transform().lossyScale();
        // The larger axis scale sets the world radius, and fabs covers mirrored objects: radius
        // 0.5 under scale (2, -3) gives 1.5.
        float r = circle->radius * std::max(std::fabs(s.x), std::fabs(s.y));
        Vec2 d = world - c.gameObject().transform().transformPoint(c.offset);
        return d.x * d.x + d.y * d.y < r * r;
    }
    // Measured from the centre, so a box 2 wide reaches 1 to each side. A point exactly on the
    // edge counts as outside.
    if (auto* box = dynamic_cast<const BoxCollider2D*>(&c))
        return std::fabs(p.x) < box->size.x / 2 && std::fabs(p.y) < box->size.y / 2;
    return c.overlapPoint(world);
}

// An exit point inside a portal's trigger area would forward every new arrow again.
void portalExits(Engine& e, const check::SceneInfo& s, check::Findings& out) {
    // Portals are gathered in a first pass, because an exit must be held against portals found
    // later in the walk as well as its own.
    std::vector<GameObject*> portals;
    std::vector<std::pair<GameObject*, GameObject*>> exits; // portal, exit point
    e.forEachObject(
        [&](GameObject* o) {
            GameObject* exit = nullptr;
            // An object with both components is treated as an in-portal.
            if (auto* p = o->getComponent<Pyxa_InPortal>()) exit = p->NewPos ? p->NewPos.get() : nullptr;
            else if (auto* q = o->getComponent<Pyxa_OutPortal>()) exit = q->NewPos ? q->NewPos.get() : nullptr;
            else return true;
            // A portal without an exit point is still listed, since another portal's exit may lie
            // in its trigger.
            portals.push_back(o);
            if (exit) exits.emplace_back(o, exit);
            return true;
        },
        false);
    for (auto [portal, exit] : exits) {
        Vec2 at = exit->transform().position();
        for (GameObject* other : portals)
            for (auto* c : other->getComponents<Collider2D>())
                if (c->isTrigger() && inside(*c, at)) {
                    out.push_back({s.file, exit->path(),
                                   "the exit point of portal " + portal->path() + " lies inside the trigger area of " +
                                       other->path()});
                    // Leaves both loops at once, so an exit inside several triggers gives one
                    // finding, for the first one met.
                    goto next;
                }
    next:;
    }
}

void ropeLinks(Engine& e, const check::SceneInfo& s, check::Findings& out) {
    for (auto* c : e.findObjectsOfType<Chain>()) {
        std::string missing = c->namePrefabsWitoutColliders();
        // The names come out of a text in which each stands on its own line after a dash. In
        // "x\n-LinkA\n-LinkB" the first match is at 1 and the line ends at 8, so five characters
        // from 3 give "LinkA". For the last name end is npos, and substr stops at the end of the
        // text.
        for (size_t at = missing.find("\n-"); at != std::string::npos; at = missing.find("\n-", at + 2)) {
            size_t end = missing.find('\n', at + 2);
            out.push_back({s.file, c->gameObject().path(),
                           "the rope link template \"" + missing.substr(at + 2, end - at - 2) +
                               "\" has no collider: arrows and swipes cannot reach the rope"});
        }
    }
}

void wayPoints(Engine& e, const check::SceneInfo& s, check::Findings& out) {
    e.forEachObject(
        [&](GameObject* o) {
            // Children are counted whatever they are, so a single child is enough to pass.
            if (o->scene() == &e.activeScene() && o->getComponent<Pyxa_WayPoints>() && o->childCount() == 0)
                out.push_back({s.file, o->path(), "a way-points object without children: its followers never move"});
            return true;
        },
        false);
}

// Registered at program start; the rules run on a scene in this order, which is also the order of
// their findings.
const bool registered = [] {
    check::registerSceneRule(portalExits);
    check::registerSceneRule(ropeLinks);
    check::registerSceneRule(wayPoints);
    return true;
}();

} // namespace
