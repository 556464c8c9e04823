// Cutting a rope: a link's hinge switched off by a cut or the break check, and an end let go.
#include "Chain.h"

#include "Link.h"
#include "engine/Engine.h"

using namespace eng;

// Works on any object with a Link. Both joined bodies are woken, so that resting pieces start to
// move once the hinge is off.
void Chain::CutMe(GameObject& o) {
    if (!o.getComponent<Link>()) return;
    if (auto* h = o.getComponent<HingeJoint2D>()) {
        h->setEnabled(false);
        if (auto* rb = o.getComponent<Rigidbody2D>()) rb->wakeUp();
        if (Rigidbody2D* other = h->connectedBody.get()) other->wakeUp();
    }
}

// Searches by hinge, so nothing happens when A is already free. snapToA is left as it was: if it
// is set, a later layout pass joins the end again.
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

int Chain::breakCheck() {
    int best = -1;
    float bestGap = rbSettings.breakDistanceSqrt;
    // Starts at the second link, so the hinges to A and B are never parted here.
    for (size_t i = 1; i < links.size(); ++i) {
        LinkInfo& l = links[i];
        HingeJoint2D* h = l.hingleJoint_1.get();
        if (!l.obj || !h || !h->enabled() || !h->connectedBody) continue;
        Vec2 own = l.obj->transform().transformPoint(h->anchor);
        Vec2 other = h->connectedBody->transform().transformPoint(h->connectedAnchor);
        float gap = (own - other).lengthSquared();
        // Strictly greater, from the squared limit upwards: with a limit of 9, a gap of 3 holds
        // and one of 3.1 (9.61) parts. Each wider gap replaces the last, so one joint goes per
        // call.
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
