// Building a rope: the layout pass that lays links end to end from A to B, joins them and snaps the
// ends to the anchors.
#include "Chain.h"

#include "Link.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"

#include <algorithm>

using namespace eng;

namespace {
constexpr size_t kMaxLinks = 2000; // a guard against a layout that would never end
} // namespace

// Lays the links out on a line from 0, each left border including the gap before it. With widths
// of 1, anchorOffset 0.2 and scale 1, two links span 0 to 1 and 1 to 2.2.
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
    // Ends up as the border one more link would reach, 3.4 in that example, which is what the
    // layout loop tests.
    if (!links.empty())
        lastRightBorder += (templateWidth(links.back().prefabIdNext) + anchorOffset) * scaleFactorX;
}

int Chain::randomId() const {
    int n = static_cast<int>(prefabsList.size());
    return n > 0 ? Random::range(0, n) : 0;
}

// Needs at least one template, or the remainder and the clamp have no valid range; the layout pass
// and both coil methods check this before they get here.
int Chain::chooseId(bool atB) {
    int n = static_cast<int>(prefabsList.size());
    switch (chainMode) {
    case ChainMode::Queue:
        // The second remainder keeps a negative offset in range: offset -2 with one link and three
        // templates gives -1, then 2.
        return ((queueOffset + static_cast<int>(links.size())) % n + n) % n;
    case ChainMode::Random:
        if (links.empty()) return randomId();
        // Takes the template the end link has already drawn, because its width was used to decide
        // that another link fits.
        return atB ? links.back().prefabIdNext : links.front().prefabIdPrev;
    default:
        return std::clamp(prefabId, 0, n - 1);
    }
}

// Makes a link with its sizes, its neighbours' template ids, a body and a first hinge, but neither
// places nor lists it; the callers do that. If no object could be made, the result has sizes and
// ids only, which the coil methods test for.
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
        // Wraps at both ends: of three templates, 2 is followed by 0, and 0 is preceded by 2.
        l.prefabIdNext = i + 1 < n ? i + 1 : 0;
        l.prefabIdPrev = i > 0 ? i - 1 : n - 1;
        break;
    case ChainMode::Random:
        // The side facing the rope records the neighbour that is there; the outer side draws the
        // template for a link still to come.
        if (atB) {
            l.prefabIdPrev = links.empty() ? randomId() : links.back().prefabId;
            l.prefabIdNext = randomId();
        } else {
            l.prefabIdPrev = randomId();
            l.prefabIdNext = links.empty() ? randomId() : links.front().prefabId;
        }
        break;
    }
    l.width = templateWidth(i);
    l.widthHalf = l.width * 0.5f;
    l.widthScaled = l.width * scaleFactorX;
    l.widthScaledHalf = l.widthScaled * 0.5f;
    if (!o) return l;
    o->transform().setLocalScale({scaleFactorX, scaleFactorY});
    Rigidbody2D* rb = o->getComponent<Rigidbody2D>();
    // A template may bring its own body; either way the rope's settings replace its mass, drag and
    // gravity.
    if (!rb) rb = o->addComponent<Rigidbody2D>();
    rb->setMass(rbSettings.mass);
    rb->setLinearDrag(rbSettings.linearDrag);
    rb->setAngularDrag(rbSettings.angularDrag);
    rb->setGravityScale(rbSettings.grav);
    l.rb2D = rb;
    l.hingleJoint_1 = o->addComponent<HingeJoint2D>();
    o->addComponent<Link>();
    // Has to follow the line that adds the Link, since the callback is stored on that component.
    hookRemoval(*o);
    o->setParent(&gameObject(), true);
    return l;
}

void Chain::addLinkAtB() {
    currentId = chooseId(true);
    links.push_back(makeLink(currentId, true));
    recomputeBorders();
}

void Chain::rebuildRope() {
    if (building_) return;
    building_ = true;
    for (auto& l : links)
        if (l.obj) {
            // Without its callback a link cannot erase itself from the list while this loop walks
            // over it.
            if (auto* link = l.obj->getComponent<Link>()) link->removeMeFromList.reset();
            destroy(l.obj.get());
        }
    links.clear();
    // Runs backwards, so erasing an entry does not shift those still to be visited.
    for (size_t i = prefabsList.size(); i-- > 0;)
        if (!prefabsList[i]) prefabsList.erase(prefabsList.begin() + static_cast<long>(i));
    prefabListClone.clear();
    lastRightBorder = 0;
    // Measured after the empty templates are gone: the layout pass gives up unless there is
    // exactly one width per template.
    measureWidths();
    prefabListClone = prefabsList;
    if (std::string bare = namePrefabsWitoutColliders(); !bare.empty())
        log::warn("Chain " + gameObject().path() + ": link templates without a 2D collider:" + bare);
    building_ = false;
    // The list is empty at this point, so the layout pass finds no lost links and does not call
    // back into the rebuild.
    mainEditorUpdate();
}

// Fits the number of links to the distance between A and B, places them in a straight line, then
// renews the hinges. Does nothing without templates and their widths. A link whose object is gone
// makes it start over through rebuildRope.
void Chain::mainEditorUpdate() {
    if (prefabsList.empty() || _prefabsListWidths.size() != prefabsList.size()) return;
    for (auto& l : links)
        if (!l.obj) {
            rebuildRope();
            return;
        }
    Vec2 pa = attachA(), pb = attachB();
    float d = Vec2::distance(pa, pb);
    Vec2 dir = (pb - pa).normalized();
    // With A and B at the same point there is no direction, so the rope lies along +x.
    if (dir.lengthSquared() == 0) dir = {1, 0};

    for (auto& l : links) {
        l.obj->transform().setLocalScale({scaleFactorX, scaleFactorY});
        l.widthScaled = l.width * scaleFactorX;
        l.widthScaledHalf = l.widthScaled * 0.5f;
    }
    recomputeBorders();
    // Adds a link only while the rope would still fall short of B with it. For a distance of 3,
    // widths of 1 and gaps of 0.2, the border goes 0, 2.2, 3.4: two links are laid, covering 2.2.
    while (lastRightBorder < d && links.size() < kMaxLinks)
        addLinkAtB();
    // Drops links that reach past B, from the end so that the borders before them stay valid. One
    // link is kept however close the anchors are.
    for (size_t i = links.size(); i-- > 0 && links.size() > 1;) {
        if (links[i].rightBorder <= d) continue;
        if (auto* link = links[i].obj->getComponent<Link>()) link->removeMeFromList.reset();
        destroy(links[i].obj.get());
        links.erase(links.begin() + static_cast<long>(i));
    }
    recomputeBorders();

    float angle = angleOf(dir);
    // Front to back, as each link is placed from the one before it: half of both widths plus the
    // gap, 0.5 + 0.5 + 0.2 = 1.2 in the same example.
    for (size_t i = 0; i < links.size(); ++i) {
        LinkInfo& l = links[i];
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
        // Another link may be last now, so old hinges to B are cleared everywhere before the new
        // last link gets its own.
        if (l.hingleJoint_2) {
            destroy(l.hingleJoint_2.get());
            l.hingleJoint_2.reset();
        }
        // The first link's hinge goes to A and is set by the snap step below.
        if (i == 0) continue;
        HingeJoint2D* h = l.hingleJoint_1.get();
        h->autoConfigureConnectedAnchor = false;
        h->setConnectedBody(links[i - 1].rb2D.get());
        h->connectedAnchor = {links[i - 1].widthHalf + anchorOffset * 0.5f, 0};
        h->anchor = {-(l.widthHalf + anchorOffset * 0.5f), 0};
        h->setEnabled(true);
    }
    if (links.empty()) return;
    links.back().hingleJoint_2 = links.back().obj->addComponent<HingeJoint2D>();

    // Joins an end to its anchor, or switches the hinge off but keeps it when that end is not to
    // be held.
    auto snap = [](GameObject& anchor, HingeJoint2D* h, bool on, Vec2 offset, Vec2 own) {
        if (!h) return;
        if (!on) {
            h->setEnabled(false);
            return;
        }
        Rigidbody2D* rb = anchor.getComponent<Rigidbody2D>();
        if (!rb) {
            rb = anchor.addComponent<Rigidbody2D>();
            // An anchor without a body gets a kinematic one: the hinge needs a body to hold on to,
            // and the rope's weight must not drag the anchor along.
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
