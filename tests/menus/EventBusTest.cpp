// The event bus: order of calls, repeated and removed listeners, failing and dead listeners.
#include "../game/GameFixture.h"
#include "menus/EventDispatcher.h"
#include "menus/EventDispatcherExtension.h"

#include <any>

using namespace eng;

namespace {
// Registers callbacks that write tags into calls, posts events and compares the resulting trail,
// so both who ran and in what order can be checked. The recording callbacks are bound to an owner
// object and stop running once it is destroyed. Listeners are kept in one list per event, which
// goes away with its last entry. The menu scene is loaded before the owner is created, because a
// scene load also ends an existing bus.
struct Bus : test::GameFixture {
    std::vector<std::string> calls;
    GameObject* owner = nullptr;
    void SetUp() override {
        GameFixture::SetUp();
        engine->loadSceneNow("MainMenu");
        owner = engine->createObject("Listener");
    }
    // Appends the tag, plus "=" and the number when the event carries data. Payloads must be int:
    // any_cast throws on another type, and the bus would then treat this as a failing listener.
    EventCallback record(const GameObject* o, std::string tag) {
        return EventCallback::bind(o, [this, tag](Component*, const std::any& p) {
            calls.push_back(tag + (p.has_value() ? "=" + std::to_string(std::any_cast<int>(p)) : ""));
        });
    }
};
} // namespace

TEST_F(Bus, CallsInOrderRepeatsAndRemovesTheFirstOccurrence) {
    EventDispatcher& bus = EventDispatcher::Instance();
    EXPECT_EQ(bus.gameObject().name, "Singleton - EventDispatcher");
    EXPECT_EQ(&EventDispatcher::Instance(), &bus);

    EventCallback a = record(owner, "a"), b = record(owner, "b");
    bus.RegisterListener(EventID::DragScrollViewCompleted, a);
    bus.RegisterListener(EventID::DragScrollViewCompleted, b);
    bus.RegisterListener(EventID::DragScrollViewCompleted, a); // the same callback twice
    EventDispatcherExtension::PostEvent(&bus, EventID::DragScrollViewCompleted, 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"a=3", "b=3", "a=3"}));

    calls.clear();
    bus.RemoveListener(EventID::DragScrollViewCompleted, a); // only the first of the two
    EventDispatcherExtension::PostEvent(&bus, EventID::DragScrollViewCompleted);
    // The order shows which entry went: dropping the later one would have left a before b.
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "a"}));

    bus.RemoveListener(EventID::DragScrollViewCompleted, a);
    bus.RemoveListener(EventID::DragScrollViewCompleted, b);
    EXPECT_FALSE(bus.hasList(EventID::DragScrollViewCompleted)); // dropped once empty

    // Posting an event nobody listens to does nothing and makes no list.
    bus.PostEvent(EventID::None, &bus, 1);
    EXPECT_FALSE(bus.hasList(EventID::None));
}

TEST_F(Bus, AFailingListenerIsRemovedAndTheOthersStillRun) {
    EventDispatcher& bus = EventDispatcher::Instance();
    auto failing = EventCallback::bind(owner, [this](Component*, const std::any&) {
        calls.push_back("fail");
        throw std::runtime_error("broken listener");
    });
    bus.RegisterListener(EventID::DragScrollViewCompleted, failing);
    bus.RegisterListener(EventID::DragScrollViewCompleted, record(owner, "after"));
    bus.PostEvent(EventID::DragScrollViewCompleted, nullptr);
    bus.PostEvent(EventID::DragScrollViewCompleted, nullptr);
    // The first post gives fail and after, the second only after. The exception stays inside the
    // bus, and the listener behind the failing one still gets its turn in that same post.
    EXPECT_EQ(calls, (std::vector<std::string>{"fail", "after", "after"}));
    EXPECT_EQ(bus.listenerCount(EventID::DragScrollViewCompleted), 1u);

    // A list whose only listener fails is dropped.
    bus.RegisterListener(EventID::None, failing);
    bus.PostEvent(EventID::None, nullptr);
    EXPECT_FALSE(bus.hasList(EventID::None));
}

TEST_F(Bus, ListenersOfAGoneOwnerAreNeverCalledAndRemoveRedundanciesDropsThem) {
    EventDispatcher& bus = EventDispatcher::Instance();
    GameObject* shortLived = engine->createObject("ShortLived");
    bus.RegisterListener(EventID::DragScrollViewCompleted, record(shortLived, "gone"));
    bus.RegisterListener(EventID::DragScrollViewCompleted, EventCallback{}); // empty
    bus.RegisterListener(EventID::DragScrollViewCompleted, record(owner, "kept"));
    bus.RegisterListener(EventID::None, record(shortLived, "gone"));
    destroy(shortLived);
    // Lets the destruction finish, so the callbacks' owner is really gone before the posts.
    engine->runFrames(1);

    bus.PostEvent(EventID::DragScrollViewCompleted, nullptr, 1);
    bus.PostEvent(EventID::None, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"kept=1"}));

    // The first event has three entries, one with a gone owner, one empty and one live, and only
    // the live one stays. The None list held just a dead entry, so it goes as a whole.
    bus.RemoveRedundancies();
    EXPECT_EQ(bus.listenerCount(EventID::DragScrollViewCompleted), 1u);
    EXPECT_FALSE(bus.hasList(EventID::None));
    bus.ClearAllListener();
    EXPECT_FALSE(bus.hasList(EventID::DragScrollViewCompleted));
}

TEST_F(Bus, ASecondBusRemovesItselfAndTheSceneLoadEndsTheFirst) {
    EventDispatcher& bus = EventDispatcher::Instance();
    // Held by Ref because the object is destroyed during the next frame; the reference then tests
    // false, where a raw pointer would dangle.
    Ref<GameObject> other(engine->createObject("AnotherBus"));
    other->addComponent<EventDispatcher>();
    engine->runFrames(1);
    EXPECT_FALSE(other);
    EXPECT_EQ(EventDispatcher::existing(), &bus);

    engine->loadSceneNow("MainMenu");
    // existing() only looks. Instance() would create a new bus here and hide that the old one
    // ended with its scene.
    EXPECT_EQ(EventDispatcher::existing(), nullptr);
}
