// Owner-bound callbacks: silent once the owner is gone, safe to replace from inside themselves.
#include "Fixture.h"
#include "engine/Bound.h"

using namespace eng;

using BoundCallbacks = test::EngineFixture;

TEST_F(BoundCallbacks, SilentOnceOwnerIsDestroyed) {
    load("s", R"({"name":"s","objects":[{"name":"Owner"}]})");
    GameObject* owner = engine->find("Owner");
    int calls = 0;
    Bound<void()> cb(owner, [&] { ++calls; });
    cb();
    EXPECT_EQ(calls, 1);
    engine->destroy(owner);
    engine->runFrames(1);
    EXPECT_FALSE(cb.alive());
    cb();
    EXPECT_EQ(calls, 1);
    Bound<int()> unowned = Bound<int()>::unowned([] { return 7; });
    EXPECT_EQ(unowned(), 7);
    EXPECT_EQ(Bound<int()>()(), 0);
}

TEST_F(BoundCallbacks, CallbackMayReplaceItsOwnSlot) {
    load("s", R"({"name":"s","objects":[{"name":"Owner"}]})");
    GameObject* owner = engine->find("Owner");
    Bound<void()> slot;
    std::string seen;
    std::string big(200, 'x'); // captured state large enough to live on the heap
    slot = Bound<void()>(owner, [&, big] {
        slot = Bound<void()>(owner, [&] { seen += "second"; });
        seen += big.substr(0, 1); // reads its capture after its slot was overwritten
    });
    slot();
    slot();
    EXPECT_EQ(seen, "xsecond");
}
