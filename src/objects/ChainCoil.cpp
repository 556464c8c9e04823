// Coiling: paying out links at an end (a new link once the gap is wide enough) and reeling them in.
#include "Chain.h"

#include "Link.h"
#include "engine/Engine.h"

using namespace eng;

namespace {
// The anchor's scale can change the length of the result, so payOut normalizes it again.
Vec2 worldDirToLocal(const Transform& t, Vec2 d) { return t.worldMatrix().inverse().vector(d); }
} // namespace

// Puts a new link between A and the present first link. If that link still hangs on A, the new one
// points towards it and takes over its hinge; otherwise the new link lies along +x and hangs from
// A alone.
void Chain::addLinkAtACoiling(int id) {
    Vec2 pa = attachA();
    bool hung = !links.empty() && hangsOn(links.front().hingleJoint_1, A.get());
    Vec2 dir{1, 0};
    if (hung) {
        Vec2 d = links.front().obj->transform().position() - pa;
        // With the link's centre on the anchor there is no direction to take, so +x stays.
        if (d.lengthSquared() > 1e-12f) dir = d.normalized();
    }
    LinkInfo l = makeLink(id, false);
    if (!l.obj) return;
    // Positions use scaled widths, hinge anchors unscaled ones, as those are in the link's own
    // space. With width 1 and scale 2 the centre lies 1 from A, while the hinge sits at -0.5.
    l.obj->transform().setPosition(pa + dir * l.widthScaledHalf);
    l.obj->transform().setRotation(angleOf(dir));
    if (hung) {
        LinkInfo& old = links.front();
        // The old first link keeps its hinge, moved from A to the new link. Each side takes half
        // the gap: half widths of 0.5 and an anchorOffset of 0.2 put the anchors at 0.6 and -0.6.
        HingeJoint2D* h = old.hingleJoint_1.get();
        h->autoConfigureConnectedAnchor = false;
        h->setConnectedBody(l.rb2D.get());
        h->connectedAnchor = {l.widthHalf + anchorOffset * 0.5f, 0};
        h->anchor = {-(old.widthHalf + anchorOffset * 0.5f), 0};
    }
    HingeJoint2D* h = l.hingleJoint_1.get();
    h->autoConfigureConnectedAnchor = false;
    h->setConnectedBody(A->getComponent<Rigidbody2D>());
    h->connectedAnchor = offsetA;
    h->anchor = {-l.widthHalf, 0};
    // Inserting shifts the list, so references into it, such as the old first link's, must not be
    // used after this.
    links.insert(links.begin(), l);
    recomputeBorders();
}

// The same step at B, but with a different hinge to move: each link's first hinge points back
// along the rope, so the new link brings the joint to its neighbour and also needs a second hinge
// to B.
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
        // Only the last link may hold a hinge to B; left in place, this one would tie the old link
        // to B beside the new one.
        destroy(old.hingleJoint_2.get());
        old.hingleJoint_2.reset();
        if (old.hingleJoint_1 && !old.hingleJoint_1->connectedBody) old.hingleJoint_1->setEnabled(false);
        h1->autoConfigureConnectedAnchor = false;
        h1->setConnectedBody(old.rb2D.get());
        h1->connectedAnchor = {old.widthHalf + anchorOffset * 0.5f, 0};
        h1->anchor = {-(l.widthHalf + anchorOffset * 0.5f), 0};
    } else {
        // Nothing hangs on B, so there is no neighbour to join and the link is held by its second
        // hinge alone.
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

// Lengthens the free stretch between an anchor and its end link by shifting the hinge point on the
// anchor's side. The length is worked out by the caller and handed back unchanged.
float Chain::payOut(HingeJoint2D& h, GameObject& anchor, Vec2 offset, const LinkInfo& end, const LinkInfo* next,
                    float len, float s) {
    if (next && next->obj) {
        Vec2 towards = (next->obj->transform().position() - end.obj->transform().position()).normalized();
        // Moves towards the neighbour, in the anchor's own space, so the end link slides out along
        // the line of the rope.
        h.connectedAnchor += worldDirToLocal(anchor.transform(), towards).normalized() * s;
    } else {
        // A single link has no neighbour to give a direction, so it is let down along the anchor's
        // own -y.
        h.connectedAnchor = offset + Vec2{0, -len};
    }
    if (auto* rb = anchor.getComponent<Rigidbody2D>()) rb->wakeUp();
    wakeLinks();
    return len;
}

// Draws the hinge point back towards the attachment point; s is negative here. From a distance of
// 0.05 with s at -0.03, the first call leaves 0.02 and returns false; the second reaches -0.01 and
// returns true.
bool Chain::reelIn(HingeJoint2D& h, Vec2 offset, float s) {
    Vec2 d = h.connectedAnchor - offset;
    float m = d.length();
    h.connectedAnchor = offset + d.normalized() * (m + s);
    wakeLinks();
    return m + s <= 0.01f;
}

// A positive speed pays out, a negative one reels in, and each call moves by a hundredth of it: a
// speed of 5 moves 0.05. Both directions work on the first link only while it hangs on A; with
// none there, paying out starts a new link and reeling in does nothing.
void Chain::coilA() {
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
        // Measured from where the link's end really is, so the physics' own movement counts
        // towards the length.
        float m = Vec2::distance(leftEnd, attachA());
        float len = payOut(*h, *A, offsetA, first, links.size() > 1 ? &links[1] : nullptr, m + s, s);
        // The next link comes once it fits with its gap: width 1, anchorOffset 0.2 and scale 1
        // give 1.2. Its template was settled when the first link was made.
        if (len >= (templateWidth(first.prefabIdPrev) + anchorOffset) * scaleFactorX)
            addLinkAtACoiling(first.prefabIdPrev);
        return;
    }
    if (links.empty() || !hangsOn(links.front().hingleJoint_1, A.get())) return;
    if (!reelIn(*links.front().hingleJoint_1, offsetA, s)) return;
    if (links.size() > 1 && links[1].obj) {
        LinkInfo& second = links[1];
        HingeJoint2D* h2 = second.hingleJoint_1.get();
        h2->autoConfigureConnectedAnchor = false;
        h2->setConnectedBody(arb);
        // The second link is joined to A at the spot where its end is now, so it does not jump;
        // the following calls reel in that distance.
        h2->connectedAnchor = A->transform().inverseTransformPoint(
            second.obj->transform().transformPoint({-second.widthHalf, 0}));
    }
    GameObject* gone = links.front().obj.get();
    // The callback goes first: if it ran on destruction it would erase this entry, and the erase
    // below would then take a second link.
    if (gone)
        if (auto* link = gone->getComponent<Link>()) link->removeMeFromList.reset();
    destroy(gone);
    links.erase(links.begin());
    recomputeBorders();
}

// Mirrors coilA at the last link, following prefabIdNext and the second hinge.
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
        // Second hinges belong to the last link, so the one that becomes last usually has to be
        // given one.
        if (!h2) h2 = prev.obj->addComponent<HingeJoint2D>();
        h2->autoConfigureConnectedAnchor = false;
        h2->setConnectedBody(brb);
        h2->connectedAnchor =
            B->transform().inverseTransformPoint(prev.obj->transform().transformPoint({prev.widthHalf, 0}));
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
