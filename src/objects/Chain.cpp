/*
 * Lays a rope of hinged link objects between the anchors A and B, then lengthens, shortens and
 * breaks it at run time. `links` runs from A to B: a link's hingleJoint_1 holds it to the link
 * before it, or to A for the first, and hingleJoint_2 holds the last one to B. Layout goes from
 * rebuildRope() through measureWidths() to mainEditorUpdate(), and the widths must match
 * prefabsList entry by entry before anything is laid out or coiled. Each update() wakes links
 * after an anchor has moved, coils both ends and then, at intervals, looks for an overstretched
 * joint.
 */
#include "Chain.h"

#include "engine/DataLoader.h"

#include "Link.h"
#include "engine/DataLoader.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "engine/physics/Collider2D.h"
#include "engine/render/SpriteRenderer.h"

#include <algorithm>
#include <cmath>

QUIVER_COMPONENT(Chain)

using namespace eng;

void eng::FieldIO<RigidBody2DSettings>::read(const nlohmann::json& j, RigidBody2DSettings& out,
                                             LoadContext& ctx) {
    if (!j.is_object())
        ctx.fail("expected {mass, linearDrag, angularDrag, grav, breakDistance}, got " + j.dump());
    // An absent key leaves its field as it was, so a partial object changes just the values it
    // names.
    auto num = [&](const char* k, float& v) {
        if (!j.contains(k)) return;
        double d;
        readNumber(j[k], d, ctx);
        v = static_cast<float>(d);
    };
    num("mass", out.mass);
    num("linearDrag", out.linearDrag);
    num("angularDrag", out.angularDrag);
    num("grav", out.grav);
    num("breakDistance", out.breakDistance);
    // breakCheck() compares squared lengths, so this must follow breakDistance: 3 gives 9.
    out.breakDistanceSqrt = out.breakDistance * out.breakDistance;
}

namespace {
constexpr size_t kMaxLinks = 2000; // a guard against a layout that would never end

// Degrees from the +x axis, so {0, -1} gives -90.
float angleOf(Vec2 dir) { return std::atan2(dir.y, dir.x) * kRad2Deg; }
// The inverse matrix also undoes the scale, so the length changes; payOut() normalizes the result
// for that reason.
Vec2 worldDirToLocal(const Transform& t, Vec2 d) { return t.worldMatrix().inverse().vector(d); }
} // namespace

Chain::Chain() : chainController(std::make_unique<ChainController>(this)) {}

// ---------------------------------------------------------------- set-up

void Chain::init() {
    checkABObjects();
    prefabsList.clear();
    chainMode = ChainMode::None;
    rbSettings = {};
}

// The defaults reach existing links at once; later links read rbSettings in makeLink().
void Chain::setSettingsRBDefault() {
    rbSettings = {};
    updateChainSettingsRB2D();
    updateBreakTick = 0.5f;
}

void Chain::updateChainSettingsRB2D() {
    for (auto& l : links)
        if (Rigidbody2D* rb = l.rb2D.get()) {
            rb->setMass(rbSettings.mass);
            rb->setLinearDrag(rbSettings.linearDrag);
            rb->setAngularDrag(rbSettings.angularDrag);
            rb->setGravityScale(rbSettings.grav);
        }
}

// Ensures both anchors exist. A missing one is replaced by its temp child, placed at the last
// remembered position; a present one refreshes that position instead.
void Chain::checkABObjects() {
    Engine& e = Engine::get();
    if (!_tempA) {
        // Looking for the child first keeps repeated calls from creating a second one.
        _tempA = gameObject().find("tempA");
        if (!_tempA) _tempA = e.createObject("tempA", &gameObject());
    }
    if (!_tempB) {
        _tempB = gameObject().find("tempB");
        if (!_tempB) _tempB = e.createObject("tempB", &gameObject());
    }
    if (!A) {
        A = _tempA;
        A->transform().setPosition(oldPosA);
    } else {
        oldPosA = A->transform().position();
    }
    if (!B) {
        B = _tempB;
        B->transform().setPosition(oldPosB);
    } else {
        oldPosB = B->transform().position();
    }
}

// Compares the templates' data by identity and position, so the same templates in another order
// count as different.
bool Chain::prefabListAndCloneIsDifferent() const {
    if (prefabsList.size() != prefabListClone.size()) return true;
    for (size_t i = 0; i < prefabsList.size(); ++i)
        if (prefabsList[i].data() != prefabListClone[i].data()) return true;
    return false;
}

// Gives one "\n-name" entry for each template that has no component type containing "Collider2D"
// anywhere in its tree. An empty result means that there is nothing to warn about.
std::string Chain::namePrefabsWitoutColliders() const {
    std::string out;
    for (const auto& t : prefabsList) {
        if (!t) continue;
        bool has = false;
        // The lambda receives itself as an argument because it has to recurse into children.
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

void Chain::awake() {
    checkABObjects();
    // A rope authored as anchors and templates is laid out when its level loads.
    if (links.empty()) rebuildRope();
}

void Chain::start() {
    // Links from makeLink() already carry the callback; this covers those that came into the list
    // without one.
    for (auto& l : links)
        if (l.obj)
            if (auto* link = l.obj->getComponent<Link>(); link && !link->removeMeFromList)
                hookRemoval(*l.obj);
    // Sets the baseline for update(), so that its first comparison does not take the starting
    // placement for a move.
    oldPosA = attachA();
    oldPosB = attachB();
}

// ---------------------------------------------------------------- layout

Vec2 Chain::attachA() const { return A ? A->transform().transformPoint(offsetA) : oldPosA; }
// The offset is in the anchor's local space and so turns and scales with it. Without an anchor the
// last known point is used.
Vec2 Chain::attachB() const { return B ? B->transform().transformPoint(offsetB) : oldPosB; }

float Chain::templateWidth(int i) const {
    return i >= 0 && static_cast<size_t>(i) < _prefabsListWidths.size()
               ? _prefabsListWidths[static_cast<size_t>(i)]
               : 0.0f;
}

// Measures each template on a temporary, inactive instance at scale 1. The widths are therefore
// unscaled, and scaleFactorX is applied later.
void Chain::measureWidths() {
    _prefabsListWidths.clear();
    for (size_t i = 0; i < prefabsList.size(); ++i) {
        GameObject* probe = prefabsList[i] ? instantiate(prefabsList[i], {0, 0}, 0) : nullptr;
        // Because the box starts at the origin, it always includes it: a sprite reaching from x =
        // 2 to x = 3 measures 3 wide, not 1.
        float minX = 0, maxX = 0, minY = 0, maxY = 0; // from an empty box at the origin
        if (probe) {
            probe->setActive(false);
            probe->transform().setLocalScale({1, 1});
            // Taking out the probe's own placement leaves child sprites measured in the root's
            // local space.
            Affine toRoot = probe->transform().worldMatrix().inverse();
            for (SpriteRenderer* r : probe->getComponentsInChildren<SpriteRenderer>(true)) {
                if (!r->sprite()) continue;
                Vec2 size = r->drawnSize(), pivot = r->sprite()->pivot;
                Affine m = toRoot * r->transform().worldMatrix();
                // Corners are relative to the pivot: size 2 with pivot 0.5 spans x from -1 to 1.
                const Vec2 corners[4] = {{-pivot.x * size.x, -pivot.y * size.y},
                                         {(1 - pivot.x) * size.x, -pivot.y * size.y},
                                         {-pivot.x * size.x, (1 - pivot.y) * size.y},
                                         {(1 - pivot.x) * size.x, (1 - pivot.y) * size.y}};
                for (Vec2 c : corners) {
                    Vec2 p = m.point(c);
                    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
                }
            }
            destroy(probe);
        }
        if (maxX - minX <= 0 && maxY - minY <= 0) {
            // Nothing drawn: the template cannot be laid out; it leaves the list and measuring stops.
            log::warn("Chain " + gameObject().path() + ": link template without size dropped");
            prefabsList.erase(prefabsList.begin() + static_cast<long>(i));
            // If more templates follow the dropped one, the widths stay shorter than the list, and
            // the size checks in mainEditorUpdate(), coilA() and coilB() make those do nothing.
            return;
        }
        _prefabsListWidths.push_back(maxX - minX);
    }
}

// Borders are scaled distances along the rope, counted from A. With width 2, anchorOffset -0.5 and
// scale 1, three links span 0 to 2, 2 to 3.5 and 3.5 to 5.
void Chain::recomputeBorders() {
    lastRightBorder = 0;
    for (size_t i = 0; i < links.size(); ++i) {
        LinkInfo& l = links[i];
        if (i == 0) {
            l.leftBorder = 0;
            l.rightBorder = l.widthScaled;
        } else {
            l.leftBorder = lastRightBorder;
            l.rightBorder = lastRightBorder + anchorOffset * scaleFactorX + l.widthScaled;
        }
        lastRightBorder = l.rightBorder;
    }
    // Adds the room the next link would take, so lastRightBorder is not the end of the last link:
    // in the example above it becomes 6.5, not 5.
    if (!links.empty())
        lastRightBorder += (templateWidth(links.back().prefabIdNext) + anchorOffset) * scaleFactorX;
}

int Chain::randomId() const {
    int n = static_cast<int>(prefabsList.size());
    return n > 0 ? Random::range(0, n) : 0;
}

// Picks the template for a new link. It needs at least one template, since both the modulo and the
// clamp depend on n being above zero; `atB` matters in Random mode only.
int Chain::chooseId(bool atB) {
    int n = static_cast<int>(prefabsList.size());
    switch (chainMode) {
    case ChainMode::Queue:
        // The second modulo keeps a negative queueOffset in range: offset -1 with no links and n =
        // 3 gives 2.
        return ((queueOffset + static_cast<int>(links.size())) % n + n) % n;
    case ChainMode::Random:
        if (links.empty()) return randomId();
        // Random ids are drawn one link ahead, so the width of the next link is known before it is
        // created.
        return atB ? links.back().prefabIdNext : links.front().prefabIdPrev;
    default:
        return std::clamp(prefabId, 0, n - 1);
    }
}

// Creates a link with its body and first joint but does not list it. The caller inserts it,
// connects the joint and recomputes the borders.
LinkInfo Chain::makeLink(int i, bool atB) {
    int n = static_cast<int>(prefabsList.size());
    i = std::clamp(i, 0, n - 1);
    LinkInfo l;
    GameObject* o = instantiate(prefabsList[static_cast<size_t>(i)], {0, 0}, 0);
    l.obj = o;
    l.prefabId = i;
    switch (chainMode) {
    case ChainMode::None:
        l.prefabIdNext = l.prefabIdPrev = i;
        break;
    case ChainMode::Queue:
        // Neighbours wrap around: with n = 3, link 2 is followed by 0 and preceded by 1.
        l.prefabIdNext = i + 1 < n ? i + 1 : 0;
        l.prefabIdPrev = i > 0 ? i - 1 : n - 1;
        break;
    case ChainMode::Random:
        // The side facing the rope takes the id of the real neighbour; just the free side is drawn
        // at random.
        if (atB) {
            l.prefabIdPrev = links.empty() ? randomId() : links.back().prefabId;
            l.prefabIdNext = randomId();
        } else {
            l.prefabIdPrev = randomId();
            l.prefabIdNext = links.empty() ? randomId() : links.front().prefabId;
        }
        break;
    }
    // Both widths are kept: joint anchors lie in the link's local space and use the unscaled one,
    // while positions and borders use the scaled one.
    l.width = templateWidth(i);
    l.widthHalf = l.width * 0.5f;
    l.widthScaled = l.width * scaleFactorX;
    l.widthScaledHalf = l.widthScaled * 0.5f;
    if (!o) return l;
    o->transform().setLocalScale({scaleFactorX, scaleFactorY});
    Rigidbody2D* rb = o->getComponent<Rigidbody2D>();
    if (!rb) rb = o->addComponent<Rigidbody2D>();
    rb->setMass(rbSettings.mass);
    rb->setLinearDrag(rbSettings.linearDrag);
    rb->setAngularDrag(rbSettings.angularDrag);
    rb->setGravityScale(rbSettings.grav);
    l.rb2D = rb;
    l.hingleJoint_1 = o->addComponent<HingeJoint2D>();
    o->addComponent<Link>();
    // Must come after Link is added, because hookRemoval() looks the component up and does nothing
    // without it.
    hookRemoval(*o);
    o->setParent(&gameObject(), true);
    return l;
}

void Chain::addLinkAtB() {
    currentId = chooseId(true);
    links.push_back(makeLink(currentId, true));
    // The filling loop in mainEditorUpdate() ends on lastRightBorder, so it has to be current
    // after each link.
    recomputeBorders();
}

// Discards all links and lays the rope out afresh from the templates; building_ turns away a
// nested call while the lists are in pieces.
void Chain::rebuildRope() {
    if (building_) return;
    building_ = true;
    for (auto& l : links)
        if (l.obj) {
            // Cleared before destroy(), since the callback erases from `links` and would upset
            // this loop if it ran.
            if (auto* link = l.obj->getComponent<Link>()) link->removeMeFromList.reset();
            destroy(l.obj.get());
        }
    links.clear();
    // Going backwards keeps the indices still to be visited valid after an erase.
    for (size_t i = prefabsList.size(); i-- > 0;)
        if (!prefabsList[i]) prefabsList.erase(prefabsList.begin() + static_cast<long>(i));
    prefabListClone.clear();
    lastRightBorder = 0;
    measureWidths();
    // Copied after measuring, so the clone matches the list without the dropped templates.
    prefabListClone = prefabsList;
    if (std::string bare = namePrefabsWitoutColliders(); !bare.empty())
        log::warn("Chain " + gameObject().path() + ": link templates without a 2D collider:" + bare);
    // Released before the layout, which may itself ask for a rebuild.
    building_ = false;
    mainEditorUpdate();
}

// Fits the rope to the current distance between the anchors: adds or trims links at the B end,
// places them in a straight line and ties the joints anew.
void Chain::mainEditorUpdate() {
    if (prefabsList.empty() || _prefabsListWidths.size() != prefabsList.size()) return;
    // One lost object means a full rebuild. rebuildRope() calls back here for the layout, so this
    // pass must stop.
    for (auto& l : links)
        if (!l.obj) {
            rebuildRope();
            return;
        }
    Vec2 pa = attachA(), pb = attachB();
    float d = Vec2::distance(pa, pb);
    Vec2 dir = (pb - pa).normalized();
    // Anchors at the same point give no direction, so the rope is laid along +x.
    if (dir.lengthSquared() == 0) dir = {1, 0};

    for (auto& l : links) {
        l.obj->transform().setLocalScale({scaleFactorX, scaleFactorY});
        l.widthScaled = l.width * scaleFactorX;
        l.widthScaledHalf = l.widthScaled * 0.5f;
    }
    recomputeBorders();
    // Adds links while the next one would still end short of B. With width 2, anchorOffset -0.5,
    // scale 1 and d = 6, lastRightBorder goes 0, 3.5, 5, 6.5 and the loop stops at three links.
    while (lastRightBorder < d && links.size() < kMaxLinks)
        addLinkAtB();
    // Trims links reaching past B, from the end backwards, but keeps at least one even when the
    // anchors are closer than a link's width.
    for (size_t i = links.size(); i-- > 0 && links.size() > 1;) {
        if (links[i].rightBorder <= d) continue;
        if (auto* link = links[i].obj->getComponent<Link>()) link->removeMeFromList.reset();
        destroy(links[i].obj.get());
        links.erase(links.begin() + static_cast<long>(i));
    }
    recomputeBorders();

    float angle = angleOf(dir);
    for (size_t i = 0; i < links.size(); ++i) {
        LinkInfo& l = links[i];
        // Steps from centre to centre: with width 2, anchorOffset -0.5 and scale 1 the centres lie
        // 1, 2.5 and 4 from A.
        Vec2 p =
            i == 0
                ? pa + dir * l.widthScaledHalf
                : links[i - 1].obj->transform().position() +
                      dir * (links[i - 1].widthScaledHalf + l.widthScaledHalf + anchorOffset * scaleFactorX);
        l.obj->transform().setPosition(p);
        l.obj->transform().setRotation(angle);
    }

    for (size_t i = 0; i < links.size(); ++i) {
        LinkInfo& l = links[i];
        // A different link may be last now, so old end joints go and one new joint is made below.
        if (l.hingleJoint_2) {
            destroy(l.hingleJoint_2.get());
            l.hingleJoint_2.reset();
        }
        if (i == 0) continue;
        HingeJoint2D* h = l.hingleJoint_1.get();
        h->autoConfigureConnectedAnchor = false;
        h->setConnectedBody(links[i - 1].rb2D.get());
        // Both joint points sit halfway into the gap or overlap: width 2 and anchorOffset -0.5
        // give 0.75 and -0.75, which matches centres 1.5 apart.
        h->connectedAnchor = {links[i - 1].widthHalf + anchorOffset * 0.5f, 0};
        h->anchor = {-(l.widthHalf + anchorOffset * 0.5f), 0};
        h->setEnabled(true);
    }
    if (links.empty()) return;
    links.back().hingleJoint_2 = links.back().obj->addComponent<HingeJoint2D>();

    // Ties an end link to its anchor; `offset` is in the anchor's space and `own` in the link's.
    auto snap = [](GameObject& anchor, HingeJoint2D* h, bool on, Vec2 offset, Vec2 own) {
        if (!h) return;
        if (!on) {
            // The joint is disabled rather than removed, so hangsOn() reports this end as loose.
            h->setEnabled(false);
            return;
        }
        Rigidbody2D* rb = anchor.getComponent<Rigidbody2D>();
        if (!rb) {
            rb = anchor.addComponent<Rigidbody2D>();
            // Kinematic, so the pull of the rope does not move the anchor.
            rb->setBodyType(RigidbodyType2D::Kinematic);
        }
        h->setEnabled(true);
        h->autoConfigureConnectedAnchor = false;
        h->setConnectedBody(rb);
        h->connectedAnchor = offset;
        h->anchor = own;
    };
    snap(*A, links.front().hingleJoint_1.get(), snapToA, offsetA, {-links.front().widthHalf, 0});
    snap(*B, links.back().hingleJoint_2.get(), snapToB, offsetB, {links.back().widthHalf, 0});
}

// ---------------------------------------------------------------- run time

bool Chain::hangsOn(const Ref<HingeJoint2D>& j, GameObject* anchor) const {
    if (!j || !j->enabled() || !anchor) return false;
    Rigidbody2D* rb = anchor->getComponent<Rigidbody2D>();
    // An enabled joint may hold a neighbouring link instead, so the body has to be the anchor's
    // own.
    return rb && j->connectedBody.get() == rb;
}

void Chain::hookRemoval(GameObject& o) {
    if (auto* link = o.getComponent<Link>())
        link->removeMeFromList = Bound<void(GameObject&)>(this, [this](GameObject& g) { onLinkRemoved(g); });
}

// Drops just the list entry; the neighbours' joints and the borders stay as they are, and an
// unlisted object is ignored.
void Chain::onLinkRemoved(GameObject& o) {
    auto it = std::find_if(links.begin(), links.end(), [&](const LinkInfo& l) { return l.obj.get() == &o; });
    if (it != links.end()) links.erase(it);
}

// Sleeping bodies are not simulated, so a changed joint or anchor would go unnoticed without this.
void Chain::wakeLinks() {
    for (auto& l : links)
        if (Rigidbody2D* rb = l.rb2D.get()) rb->wakeUp();
}

// Opens the object's joint while keeping the link in the list; both bodies are woken so that the
// parts can fall away.
void Chain::CutMe(GameObject& o) {
    if (!o.getComponent<Link>()) return;
    if (auto* h = o.getComponent<HingeJoint2D>()) {
        h->setEnabled(false);
        if (auto* rb = o.getComponent<Rigidbody2D>()) rb->wakeUp();
        if (Rigidbody2D* other = h->connectedBody.get()) other->wakeUp();
    }
}

// Once the joint is off, hangsOn() is false for this end: reeling in stops, and a positive coil
// speed starts a new link at A instead of pushing the old one.
void Chain::snapOffA() {
    for (auto& l : links)
        if (hangsOn(l.hingleJoint_1, A.get())) {
            l.hingleJoint_1->setEnabled(false);
            wakeLinks();
            return;
        }
}

void Chain::snapOffB() {
    for (auto& l : links)
        if (hangsOn(l.hingleJoint_2, B.get())) {
            l.hingleJoint_2->setEnabled(false);
            wakeLinks();
            return;
        }
}

// Opens at most one joint per call, the most stretched, and returns its link's index or -1.
int Chain::breakCheck() {
    int best = -1;
    // Starting from the limit makes one comparison do both jobs: with breakDistance 2 (squared 4),
    // gaps of 1, 5 and 9 break just the joint with 9.
    float bestGap = rbSettings.breakDistanceSqrt;
    // Starts at 1 because the first link's joint holds A; the ties to the anchors are not tested
    // here.
    for (size_t i = 1; i < links.size(); ++i) {
        LinkInfo& l = links[i];
        HingeJoint2D* h = l.hingleJoint_1.get();
        if (!l.obj || !h || !h->enabled() || !h->connectedBody) continue;
        // The two points meet in an unstretched joint, so their world distance is the stretch.
        Vec2 own = l.obj->transform().transformPoint(h->anchor);
        Vec2 other = h->connectedBody->transform().transformPoint(h->connectedAnchor);
        float gap = (own - other).lengthSquared();
        if (gap > bestGap) {
            bestGap = gap;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0) {
        LinkInfo& l = links[static_cast<size_t>(best)];
        if (Rigidbody2D* other = l.hingleJoint_1->connectedBody.get()) other->wakeUp();
        l.hingleJoint_1->setEnabled(false);
        if (l.rb2D) l.rb2D->wakeUp();
    }
    return best;
}

void Chain::update() {
    // An anchor moved from outside the physics: the links resting on it must notice.
    Vec2 pa = attachA(), pb = attachB();
    // The limit is squared too: 1e-8 stands for a move of 0.0001.
    if ((pa - oldPosA).lengthSquared() > 1e-8f || (pb - oldPosB).lengthSquared() > 1e-8f) wakeLinks();
    oldPosA = pa;
    oldPosB = pb;

    coilA();
    coilB();
    float now = static_cast<float>(Time::time());
    if (enableBreakCheck && now - lastBreakTickTime > updateBreakTick) {
        lastBreakTickTime = now;
        breakCheck();
    }
}

// Puts a new link at A, between the anchor and the former first link if that one still hangs
// there; otherwise the new link starts a separate piece.
void Chain::addLinkAtACoiling(int id) {
    Vec2 pa = attachA();
    bool hung = !links.empty() && hangsOn(links.front().hingleJoint_1, A.get());
    Vec2 dir{1, 0};
    if (hung) {
        Vec2 d = links.front().obj->transform().position() - pa;
        // A first link practically on top of A gives no usable direction, so +x stays.
        if (d.lengthSquared() > 1e-12f) dir = d.normalized();
    }
    LinkInfo l = makeLink(id, false);
    // Checked before any joint is changed, so a failed instance leaves the rope as it was.
    if (!l.obj) return;
    l.obj->transform().setPosition(pa + dir * l.widthScaledHalf);
    l.obj->transform().setRotation(angleOf(dir));
    if (hung) {
        LinkInfo& old = links.front();
        HingeJoint2D* h = old.hingleJoint_1.get();
        h->autoConfigureConnectedAnchor = false;
        // The former first link lets go of A and holds the new link instead.
        h->setConnectedBody(l.rb2D.get());
        h->connectedAnchor = {l.widthHalf + anchorOffset * 0.5f, 0};
        h->anchor = {-(old.widthHalf + anchorOffset * 0.5f), 0};
    }
    HingeJoint2D* h = l.hingleJoint_1.get();
    h->autoConfigureConnectedAnchor = false;
    h->setConnectedBody(A->getComponent<Rigidbody2D>());
    h->connectedAnchor = offsetA;
    h->anchor = {-l.widthHalf, 0};
    // Inserted last, because it invalidates references into `links`, such as `old` above.
    links.insert(links.begin(), l);
    recomputeBorders();
}

// Mirror of addLinkAtACoiling() at the B end. The direction still points from A towards B, so the
// link is placed back from B by half its width.
void Chain::addLinkAtBCoiling(int id) {
    Vec2 pb = attachB();
    bool hung = !links.empty() && hangsOn(links.back().hingleJoint_2, B.get());
    Vec2 dir{1, 0};
    if (hung) {
        Vec2 d = pb - links.back().obj->transform().position();
        if (d.lengthSquared() > 1e-12f) dir = d.normalized();
    }
    LinkInfo l = makeLink(id, true);
    if (!l.obj) return;
    l.obj->transform().setPosition(pb - dir * l.widthScaledHalf);
    l.obj->transform().setRotation(angleOf(dir));
    HingeJoint2D* h1 = l.hingleJoint_1.get();
    if (hung) {
        LinkInfo& old = links.back();
        // The old end must let go of B, as the new link's second joint takes over that hold.
        destroy(old.hingleJoint_2.get());
        old.hingleJoint_2.reset();
        if (old.hingleJoint_1 && !old.hingleJoint_1->connectedBody) old.hingleJoint_1->setEnabled(false);
        h1->autoConfigureConnectedAnchor = false;
        h1->setConnectedBody(old.rb2D.get());
        h1->connectedAnchor = {old.widthHalf + anchorOffset * 0.5f, 0};
        h1->anchor = {-(l.widthHalf + anchorOffset * 0.5f), 0};
    } else {
        // With no link to hold on to, the first joint stays off and the new link hangs on B alone.
        h1->setEnabled(false);
    }
    HingeJoint2D* h2 = l.obj->addComponent<HingeJoint2D>();
    h2->autoConfigureConnectedAnchor = false;
    h2->setConnectedBody(B->getComponent<Rigidbody2D>());
    h2->connectedAnchor = offsetB;
    h2->anchor = {l.widthHalf, 0};
    l.hingleJoint_2 = h2;
    links.push_back(l);
    recomputeBorders();
}

// Lets out rope by moving the joint point on the anchor away from its offset. It returns `len` so
// that the caller can tell when there is room for another link.
float Chain::payOut(HingeJoint2D& h, GameObject& anchor, Vec2 offset, const LinkInfo& end, const LinkInfo* next,
                    float len, float s) {
    if (next && next->obj) {
        Vec2 towards = (next->obj->transform().position() - end.obj->transform().position()).normalized();
        // Follows the direction in which the rope leaves the anchor; after normalizing, the step
        // is `s` in the anchor's local units.
        h.connectedAnchor += worldDirToLocal(anchor.transform(), towards).normalized() * s;
    } else {
        // A single link has no direction to follow, so it is lowered along the anchor's local -y.
        h.connectedAnchor = offset + Vec2{0, -len};
    }
    if (auto* rb = anchor.getComponent<Rigidbody2D>()) rb->wakeUp();
    wakeLinks();
    return len;
}

// Expects a negative `s` and draws the joint point back to the offset. From 0.05 with s = -0.03 it
// reaches 0.02 and returns false; the next call gives -0.01 and returns true, as the link is fully
// in.
bool Chain::reelIn(HingeJoint2D& h, Vec2 offset, float s) {
    Vec2 d = h.connectedAnchor - offset;
    float m = d.length();
    h.connectedAnchor = offset + d.normalized() * (m + s);
    wakeLinks();
    return m + s <= 0.01f;
}

void Chain::coilA() {
    // The sign selects letting out or reeling in, and the step is taken once per call: speed 5
    // gives 0.05.
    float s = coilASpeed * 0.01f;
    if (s == 0 || prefabsList.empty() || !A || _prefabsListWidths.size() != prefabsList.size()) return;
    Rigidbody2D* arb = A->getComponent<Rigidbody2D>();
    if (s > 0) {
        if (links.empty() || !hangsOn(links.front().hingleJoint_1, A.get())) {
            addLinkAtACoiling(chooseId(false));
            return;
        }
        LinkInfo& first = links.front();
        HingeJoint2D* h = first.hingleJoint_1.get();
        Vec2 leftEnd = first.obj->transform().transformPoint({-first.widthHalf, 0});
        // The length let out is measured from the link's real left end, not summed up over calls.
        float m = Vec2::distance(leftEnd, attachA());
        float len = payOut(*h, *A, offsetA, first, links.size() > 1 ? &links[1] : nullptr, m + s, s);
        // Room for a link is its scaled width plus the offset: 1.5 for width 2, anchorOffset -0.5
        // and scale 1.
        if (len >= (templateWidth(first.prefabIdPrev) + anchorOffset) * scaleFactorX)
            addLinkAtACoiling(first.prefabIdPrev);
        return;
    }
    if (links.empty() || !hangsOn(links.front().hingleJoint_1, A.get())) return;
    if (!reelIn(*links.front().hingleJoint_1, offsetA, s)) return;
    // The second link takes over the hold on A at the point where its left end is now; later calls
    // draw it in from there.
    if (links.size() > 1 && links[1].obj) {
        LinkInfo& second = links[1];
        HingeJoint2D* h2 = second.hingleJoint_1.get();
        h2->autoConfigureConnectedAnchor = false;
        h2->setConnectedBody(arb);
        h2->connectedAnchor = A->transform().inverseTransformPoint(
            second.obj->transform().transformPoint({-second.widthHalf, 0}));
    }
    GameObject* gone = links.front().obj.get();
    // Cleared first: if the callback ran during destroy(), it would remove the entry and the erase
    // below would drop another link.
    if (gone)
        if (auto* link = gone->getComponent<Link>()) link->removeMeFromList.reset();
    destroy(gone);
    links.erase(links.begin());
    recomputeBorders();
}

// Mirror of coilA(), working on hingleJoint_2 of the last link and taking new templates from
// prefabIdNext.
void Chain::coilB() {
    float s = coilBSpeed * 0.01f;
    if (s == 0 || prefabsList.empty() || !B || _prefabsListWidths.size() != prefabsList.size()) return;
    Rigidbody2D* brb = B->getComponent<Rigidbody2D>();
    if (s > 0) {
        if (links.empty() || !hangsOn(links.back().hingleJoint_2, B.get())) {
            addLinkAtBCoiling(chooseId(true));
            return;
        }
        LinkInfo& last = links.back();
        HingeJoint2D* h = last.hingleJoint_2.get();
        Vec2 rightEnd = last.obj->transform().transformPoint({last.widthHalf, 0});
        float m = Vec2::distance(rightEnd, attachB());
        size_t n = links.size();
        // Seen from B, the neighbour that gives the direction is the last link but one.
        float len = payOut(*h, *B, offsetB, last, n > 1 ? &links[n - 2] : nullptr, m + s, s);
        if (len >= (templateWidth(last.prefabIdNext) + anchorOffset) * scaleFactorX)
            addLinkAtBCoiling(last.prefabIdNext);
        return;
    }
    if (links.empty() || !hangsOn(links.back().hingleJoint_2, B.get())) return;
    if (!reelIn(*links.back().hingleJoint_2, offsetB, s)) return;
    size_t n = links.size();
    if (n > 1 && links[n - 2].obj) {
        LinkInfo& prev = links[n - 2];
        HingeJoint2D* h2 = prev.hingleJoint_2.get();
        // A laid-out rope has a second joint on its last link only, so the link moving up to B
        // usually needs one.
        if (!h2) h2 = prev.obj->addComponent<HingeJoint2D>();
        h2->autoConfigureConnectedAnchor = false;
        h2->setConnectedBody(brb);
        h2->connectedAnchor =
            B->transform().inverseTransformPoint(prev.obj->transform().transformPoint({prev.widthHalf, 0}));
        // This is the same world point as connectedAnchor at this moment, so the takeover does not
        // jerk the rope.
        h2->anchor = {prev.widthHalf, 0};
        prev.hingleJoint_2 = h2;
    }
    GameObject* gone = links.back().obj.get();
    if (gone)
        if (auto* link = gone->getComponent<Link>()) link->removeMeFromList.reset();
    destroy(gone);
    links.pop_back();
    recomputeBorders();
}
