// Object model: hierarchy, poses, look-ups, weak handles, singletons, templates and references.
#include "Fixture.h"
#include "core/MonoSingleton.h"

using namespace eng;

namespace {
// Test component with one field of each kind that scene data can fill: a number, an object
// reference, a component reference, a list of references and a template. The tests write these
// fields in JSON and read them back from the loaded component.
struct Marker : Component {
    int value = 0;
    Ref<GameObject> other;
    Ref<Marker> peer;
    std::vector<Ref<GameObject>> list;
    TemplateRef spawn;
    // D is deduced from the caller's descriptor. Extra declares no describe of its own, so name
    // look-up finds this one for Extra too.
    template <class D>
    static void describe(D& d) { // a template, so subclasses inherit the fields
        d.field("value", &Marker::value).field("other", &Marker::other).field("peer", &Marker::peer);
        d.field("list", &Marker::list).field("spawn", &Marker::spawn);
    }
};
// Adds nothing to Marker but a type of its own. A search for Marker also finds an Extra, while a
// search for Extra passes over plain Markers.
struct Extra : Marker {};
struct Solo : MonoSingleton<Solo> {};
} // namespace
QUIVER_COMPONENT(Marker)
QUIVER_COMPONENT(Extra)
QUIVER_COMPONENT(Solo)

using ObjectModel = test::EngineFixture;

TEST_F(ObjectModel, FindByPathAndComponentLookups) {
    load("s", R"({"name":"s","objects":[
      {"name":"Char","children":[
        {"name":"Bow","children":[{"name":"HandLeft","children":[{"name":"Hand","components":[{"type":"Marker","value":3}]}]}]},
        {"name":"Body","active":false,"components":[{"type":"Extra","value":9}]}]}]})");
    GameObject* hand = engine->find("Char/Bow/HandLeft/Hand");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->path(), "Char/Bow/HandLeft/Hand");
    EXPECT_EQ(engine->find("Char/Bow/Nope"), nullptr);
    GameObject* ch = engine->find("Char");
    // The path is relative to the object searched, so its own name "Char" is left out.
    EXPECT_EQ(ch->find("Bow/HandLeft/Hand"), hand);
    // The search starts at the object itself: no ancestor of Hand has a Marker, so the 3 can only
    // be Hand's own.
    EXPECT_EQ(hand->getComponentInParent<Marker>()->value, 3);
    EXPECT_EQ(ch->getComponentInChildren<Marker>()->value, 3);
    // Inactive objects are skipped by scene searches and by default child searches.
    EXPECT_EQ(engine->findObjectsOfType<Marker>().size(), 1u);
    // Passing true includes inactive objects, so Body's Extra joins Hand's Marker and the count
    // goes from 1 to 2.
    EXPECT_EQ(ch->getComponentsInChildren<Marker>(true).size(), 2u);
    EXPECT_EQ(findObjectOfType<Extra>(), nullptr);
    engine->find("Char/Body")->setActive(true);
    EXPECT_EQ(findObjectOfType<Extra>()->value, 9);
}

TEST_F(ObjectModel, ReparentKeepsWorldPose) {
    load("s", R"({"name":"s","objects":[
      {"name":"A","position":[10,0],"rotation":90,"scale":[2,2]},
      {"name":"B","position":[3,4],"rotation":30}]})");
    GameObject* a = engine->find("A");
    GameObject* b = engine->find("B");
    // B's local pose must be recomputed under A so that its world pose stays put. Its local scale
    // becomes 0.5, since 2 * 0.5 = 1, and its local rotation -60, since 90 - 60 = 30.
    b->setParent(a);
    EXPECT_EQ(b->parent(), a);
    EXPECT_NEAR(b->transform().position().x, 3, 1e-4);
    EXPECT_NEAR(b->transform().position().y, 4, 1e-4);
    EXPECT_NEAR(b->transform().rotation(), 30, 1e-3);
    EXPECT_NEAR(b->transform().lossyScale().x, 1, 1e-5);
    // A moves by -10 in x and keeps its rotation and scale, so B goes from 3 to 3 - 10 = -7.
    a->transform().setPosition({0, 0}); // now moves with its parent
    EXPECT_NEAR(b->transform().position().x, -7, 1e-4);
    // Detaching keeps the world pose as well. B is a root again, so its bare name finds it.
    b->setParent(nullptr);
    EXPECT_EQ(engine->find("B"), b);
    EXPECT_NEAR(b->transform().position().x, -7, 1e-4);
    // A mirrored parent flips positions but not the reported rotation.
    a->transform().setLocalScale({-1, 1});
    // With A at the origin and unrotated, the flip in x is all that A still does to a child.
    a->transform().setLocalRotation(0);
    GameObject* c = engine->createObject("C", a);
    c->transform().setLocalPosition({1, 0});
    // The local x of 1 is flipped to -1. The rotation is reported as 0 - 30 = -30, wrapped to 330;
    // a flipped angle would read 30.
    c->transform().setLocalRotation(-30);
    EXPECT_NEAR(c->transform().position().x, -1, 1e-5);
    EXPECT_NEAR(c->transform().rotation(), 330, 1e-3);
}

TEST_F(ObjectModel, WeakHandlesReadEmptyAfterDestruction) {
    load("s", R"({"name":"s","objects":[{"name":"A","components":[{"type":"Marker"}]},{"name":"B"}]})");
    Ref<GameObject> a = engine->find("A");
    Ref<Marker> m = a->getComponent<Marker>();
    destroy(a.get());
    EXPECT_TRUE(a); // still there until the frame ends
    engine->runFrames(1);
    EXPECT_FALSE(a);
    // The component goes with its object, so a handle to the component empties too although only
    // the object was passed to destroy.
    EXPECT_FALSE(m);
    EXPECT_TRUE(m.expired());
    EXPECT_EQ(engine->find("A"), nullptr);
}

TEST_F(ObjectModel, SingletonInstanceClearedWhenDestroyed) {
    load("s", R"({"name":"s","objects":[{"name":"One","components":[{"type":"Solo"}]},
                                        {"name":"Two","components":[{"type":"Solo"}]}]})");
    // Objects are created in the order of the data, so Two's Solo replaces One's as the instance.
    Solo* second = engine->find("Two")->getComponent<Solo>();
    EXPECT_EQ(Solo::Instance, second); // the last created wins
    destroy(engine->find("Two"));
    engine->runFrames(1);
    // One's Solo is still alive here, but the instance becomes null and does not fall back to it.
    EXPECT_EQ(Solo::Instance, nullptr);
}

TEST_F(ObjectModel, ReferencesResolveByPathAndTemplatesToTheirCopy) {
    prefab("Pair", R"({"name":"Pair","components":[{"type":"Marker","other":"Child","peer":"Child"}],
                       "children":[{"name":"Child","components":[{"type":"Marker","value":5}]}]})");
    load("s", R"({"name":"s","objects":[
      {"name":"Holder","components":[{"type":"Marker","other":{"ref":"Target"},"list":["Target","Holder"],"spawn":"Pair"}]},
      {"name":"Target"}]})");
    // Holder names Target, which comes later in the list, so references can only be resolved once
    // the scene's objects exist. A plain string and a {"ref": ...} object both work as a
    // reference.
    Marker* h = engine->find("Holder")->getComponent<Marker>();
    EXPECT_EQ(h->other.get(), engine->find("Target"));
    ASSERT_EQ(h->list.size(), 2u);
    EXPECT_EQ(h->list[1].get(), engine->find("Holder"));
    // The arguments are template, position, rotation in degrees and an optional parent. Without a
    // parent the copy is not placed under another object.
    GameObject* c1 = instantiate(h->spawn, {1, 2}, 45);
    GameObject* c2 = instantiate(h->spawn, {5, 5}, 0, engine->find("Target"));
    EXPECT_NE(c1->name.find("Pair"), std::string::npos);
    EXPECT_NEAR(c1->transform().position().y, 2, 1e-5);
    EXPECT_NEAR(c1->transform().rotation(), 45, 1e-4);
    EXPECT_EQ(c1->getComponent<Marker>()->other.get(), c1->find("Child"));
    EXPECT_EQ(c2->getComponent<Marker>()->peer->value, 5);
    EXPECT_EQ(c2->parent(), engine->find("Target"));
    // Each copy's "Child" resolves to the child inside that copy. Were it resolved once for the
    // template, both peers would be the same component.
    EXPECT_NE(c1->getComponent<Marker>()->peer.get(), c2->getComponent<Marker>()->peer.get());
}

TEST_F(ObjectModel, TemplateInstanceInSceneWithOverrides) {
    prefab("Crate", R"({"name":"Crate","components":[{"type":"Marker","value":1}],
                        "children":[{"name":"Lid","components":[{"type":"Marker","value":2}]}]})");
    load("s", R"({"name":"s","objects":[
      {"template":"Crate","name":"Crate-big","position":[4,0],"components":[{"type":"Marker","value":7}],
       "overrides":{"Lid":{"active":false}}}]})");
    GameObject* c = engine->find("Crate-big");
    ASSERT_NE(c, nullptr);
    // The Marker listed on the instance is merged into the template's Marker, not added beside it:
    // there is still one component, and its value changes from 1 to 7.
    EXPECT_EQ(c->components().size(), 1u);
    EXPECT_EQ(c->getComponent<Marker>()->value, 7);
    // Overrides are keyed by the child's path below the template's root, here "Lid".
    EXPECT_FALSE(c->find("Lid")->activeSelf());
}

TEST_F(ObjectModel, AddAndRemoveComponentsAtRunTime) {
    load("s", R"({"name":"s","objects":[{"name":"A"}]})");
    GameObject* a = engine->find("A");
    Component* m = a->addComponent("Marker");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->typeName(), "Marker");
    // An unregistered type name gives null and no exception, so callers must check the result.
    EXPECT_EQ(a->addComponent("NoSuchThing"), nullptr);
    Ref<Component> r = m;
    destroy(m);
    // Destroying a component is deferred like destroying an object: look-ups still find it until
    // the frame has run. The object A itself stays.
    EXPECT_NE(a->getComponent<Marker>(), nullptr);
    engine->runFrames(1);
    EXPECT_FALSE(r);
    EXPECT_EQ(a->getComponent<Marker>(), nullptr);
}
