// Rope layout, the break check, coiling, the link bookkeeping and the swipe cutter.
#include "ObjectsFixture.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Camera.h"
#include "objects/Chain.h"
#include "objects/CutMouse.h"
#include "objects/Link.h"

using namespace eng;

// Ropes are strung between two anchors, and their links, joints and anchor points are checked
// after moving, coiling, destroying or cutting. In a Chain, hingleJoint_1 ties each link to the
// one before it and the first link to A, while hingleJoint_2 of the last link holds B. rope sets
// the anchors, scale and link templates before it calls rebuildRope, which lays out the links from
// them. Tests on coiling and cutting turn the break check off, so that a stretched joint cannot
// break and blur the result.
struct Ropes : test::ObjectsFixture {
    // A rope of 1-unit links (the 0.5 template at scale 2) from (0, y) to (length, y).
    Chain* rope(float length, float y = 5) {
        GameObject* a = engine->createObject("AnchorA");
        GameObject* b = engine->createObject("AnchorB");
        a->transform().setPosition({0, y});
        b->transform().setPosition({length, y});
        GameObject* r = engine->createObject("Rope");
        auto* c = r->addComponent<Chain>();
        c->A = a;
        c->B = b;
        c->scaleFactorX = 2;
        c->prefabsList = {TemplateRef("RopeLink")};
        c->rebuildRope();
        return c;
    }
};

TEST_F(Ropes, LayoutFitsTheLinksBetweenTheAnchors) {
    struct Case {
        float length;
        int links;
    };
    for (Case c : {Case{5, 4}, Case{5.5f, 5}}) {
        SCOPED_TRACE(c.length);
        // The height follows from the length, 15 and 16.5, so the second rope does not lie on the
        // first.
        Chain* r = rope(c.length, c.length * 3);
        ASSERT_EQ(r->linksCount(), c.links);
        const LinkInfo& first = r->links.front();
        EXPECT_NEAR(Vec2::distance(first.obj->transform().position(), r->A->transform().position()), 0.5f,
                    1e-4);
        // width is in the template's own units: 0.5 here, although the link spans 1 unit at scale
        // 2.
        EXPECT_FLOAT_EQ(first.width, 0.5f);
        const LinkInfo& last = r->links.back();
        Vec2 rightEnd = last.obj->transform().transformPoint({last.widthHalf, 0});
        // The links start at A, so whatever they do not fill is left at B: 5 - 4 = 1 unit, or 5.5
        // - 5 = 0.5.
        EXPECT_NEAR(Vec2::distance(rightEnd, r->B->transform().position()), c.length - c.links, 1e-4);
        EXPECT_TRUE(last.hingleJoint_2 && last.hingleJoint_2->enabled());
        EXPECT_EQ(last.hingleJoint_2->connectedBody.get(), r->B->getComponent<Rigidbody2D>())
            << "a kinematic body was given to the anchor";
        for (size_t i = 1; i < r->links.size(); ++i)
            EXPECT_EQ(r->links[i].hingleJoint_1->connectedBody.get(), r->links[i - 1].rb2D.get());
        EXPECT_EQ(r->links.front().obj->parent(), &r->gameObject());
    }
}

TEST_F(Ropes, RopeWithoutSnapToBHangsFromAOnly) {
    GameObject* a = engine->createObject("AnchorA");
    GameObject* b = engine->createObject("AnchorB");
    a->transform().setPosition({0, 5});
    b->transform().setPosition({4, 5});
    auto* c = engine->createObject("Rope")->addComponent<Chain>();
    c->A = a, c->B = b, c->snapToB = false, c->scaleFactorX = 2;
    c->prefabsList = {TemplateRef("RopeLink")};
    c->rebuildRope();
    // The free end can swing back up, so the lowest point over all frames is kept, not the last
    // position.
    float lowest = 5;
    for (int i = 0; i < 120; ++i) {
        frames(1);
        lowest = std::min(lowest, c->links.back().obj->transform().position().y);
    }
    EXPECT_FALSE(c->links.back().hingleJoint_2->enabled());
    EXPECT_LT(lowest, 3) << "the free end swings down";
}

TEST_F(Ropes, TheMostStretchedJointBreaksFirstOnePerCheck) {
    Chain* r = rope(6);
    ASSERT_EQ(r->linksCount(), 5);
    // Links are shifted by hand and no frame runs before the checks, so the physics cannot pull
    // the joints together again.
    auto move = [&](int i, Vec2 d) {
        Transform& t = r->links[static_cast<size_t>(i)].obj->transform();
        t.setPosition(t.position() + d);
    };
    move(1, {0, -3.5f}); // joint 1 stretched by 3.5
    // Link 2 is 8 down and link 1 is 3.5 down, which leaves 4.5 between them. Links 3 and 4 drop
    // by the same 8, so their joints are not stretched.
    move(2, {0, -8});    // joint 2 by 4.5: the most
    move(3, {0, -8});
    move(4, {0, -8});
    EXPECT_EQ(r->breakCheck(), 2);
    EXPECT_FALSE(r->links[2].hingleJoint_1->enabled());
    EXPECT_TRUE(r->links[1].hingleJoint_1->enabled()) << "at most one joint per check";
    // Joint 2 is already off, so the next largest stretch, 3.5 at joint 1, is taken now.
    EXPECT_EQ(r->breakCheck(), 1);
    EXPECT_EQ(r->breakCheck(), -1) << "the rest hold";
    EXPECT_TRUE(r->links[3].hingleJoint_1->enabled());
}

TEST_F(Ropes, PayingOutMovesTheAnchorOneStepPerFrameAndAddsLinks) {
    Chain* r = rope(3);
    r->enableBreakCheck = false;
    int before = r->linksCount();
    r->coilASpeed = 1;
    // This pointer is used only for the first ten frames; once a link is added, the front of the
    // list may be another one.
    HingeJoint2D* h = r->links.front().hingleJoint_1.get();
    Vec2 start = h->connectedAnchor;
    frames(10);
    EXPECT_NEAR(Vec2::distance(h->connectedAnchor, start), 0.1f, 1e-4) << "0.01 per frame at speed 1";
    // 130 frames at 0.01 pay out 1.3 units in all, more than the length of one link.
    frames(120);
    EXPECT_GT(r->linksCount(), before);
    EXPECT_EQ(r->links.front().hingleJoint_1->connectedBody.get(), r->A->getComponent<Rigidbody2D>());
}

TEST_F(Ropes, CoilingAtBMirrorsA) {
    Chain* r = rope(4);
    r->enableBreakCheck = false;
    int before = r->linksCount();
    r->coilBSpeed = 1;
    // At the B end the joint that moves is hingleJoint_2 of the last link, the counterpart of
    // hingleJoint_1 of the first.
    HingeJoint2D* h = r->links.back().hingleJoint_2.get();
    Vec2 start = h->connectedAnchor;
    frames(10);
    EXPECT_NEAR(Vec2::distance(h->connectedAnchor, start), 0.1f, 1e-4);
    frames(120);
    EXPECT_GT(r->linksCount(), before);
    EXPECT_EQ(r->links.back().hingleJoint_2->connectedBody.get(), r->B->getComponent<Rigidbody2D>());
    int most = r->linksCount();
    // 100 * 0.01 = 1 unit per frame, the length of one link.
    r->coilBSpeed = -100; // a whole link per frame
    frames(2);
    EXPECT_LT(r->linksCount(), most);
    // The link that becomes the last one has to take over an enabled joint to B, or the rope would
    // come off its anchor.
    EXPECT_TRUE(r->links.back().hingleJoint_2 && r->links.back().hingleJoint_2->enabled());
    EXPECT_EQ(r->links.back().hingleJoint_2->connectedBody.get(), r->B->getComponent<Rigidbody2D>());
}

TEST_F(Ropes, ReelingInRemovesTheFirstLinkAndHandsTheAnchorOn) {
    Chain* r = rope(4);
    r->enableBreakCheck = false;
    int before = r->linksCount();
    // Remembered before reeling in, to show that the former second link is the one that moves to
    // the front.
    Ref<GameObject> second = r->links[1].obj;
    r->coilASpeed = -1;
    // Two steps of 0.01 are enough to drop the first link; a full link length need not be reeled
    // in first.
    frames(2);
    EXPECT_EQ(r->linksCount(), before - 1);
    EXPECT_EQ(r->links.front().obj, second);
    EXPECT_EQ(r->links.front().hingleJoint_1->connectedBody.get(), r->A->getComponent<Rigidbody2D>());
}

TEST_F(Ropes, ARemovedLinkLeavesTheList) {
    Chain* r = rope(5);
    destroy(r->links[1].obj.get());
    frames(1);
    // A rope of length 5 starts with four links, and destroying one link object takes its entry
    // out of the list.
    EXPECT_EQ(r->linksCount(), 3);
    destroy(&r->gameObject()); // the whole rope, links reporting as they go
    frames(1);
    // There is nothing left to inspect; the test passes if the teardown runs through.
    SUCCEED();
}

TEST_F(Ropes, SwipeCutsTheLinkItCrossesUnlessAWallComesFirst) {
    Chain* r = rope(4); // from (0, 5) to (4, 5): three links with gaps between them
    r->enableBreakCheck = false;
    GameObject* cutter = place("SwipeCutter", {0, 0});
    box("Wall", {2, 7}, {3, 0.5f});
    frames(1);
    auto swipe = [&](Vec2 from, Vec2 to) {
        // Press, move and release get a frame each, so the cutter sees the two ends of the swipe
        // at different times. Input is in screen coordinates, hence the conversion.
        Input::queue({InputEvent::Kind::PointerDown, worldToScreen(from)});
        frames(1);
        Input::queue({InputEvent::Kind::PointerMove, worldToScreen(to)});
        frames(1);
        Input::queue({InputEvent::Kind::PointerUp, worldToScreen(to)});
        frames(1);
    };
    auto cut = [&] {
        int n = 0;
        // Counts the links whose joint towards A has been switched off, which is how a cut shows.
        for (auto& l : r->links)
            n += !l.hingleJoint_1->enabled();
        return n;
    };
    // Without gravity the rope does not sag, so the swipes still meet it near y = 5.
    for (auto& l : r->links)
        l.rb2D->setGravityScale(0);
    // The wall spans x from 0.5 to 3.5 and y from 6.75 to 7.25, so this path meets it before the
    // rope.
    swipe({2.3f, 9}, {2.3f, 3}); // down through the wall, then the rope
    EXPECT_EQ(cut(), 0) << "the wall is the first collider on the segment";
    // Starts at y = 6, below the wall, so the rope is the first thing in the way.
    swipe({1.8f, 6}, {1.8f, 3});
    EXPECT_EQ(cut(), 1);
    EXPECT_TRUE(r->links.back().hingleJoint_2->enabled()) << "the part towards B stays joined";
    (void)cutter;
}
