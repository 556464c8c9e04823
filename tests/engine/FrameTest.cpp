// The frame: hook order, starts, deferred destruction, time, delayed calls and routines.
#include "Fixture.h"
#include "engine/Time.h"

using namespace eng;

namespace {
// Runs a headless engine a set number of frames at a time and compares what small probe components
// leave behind with the exact outcome expected. Recorder, Spawner and Leaver append lines to the
// shared log below, while the other probes keep counters, flags or a stage number that the tests
// read directly. A test usually loads a scene from inline JSON, steps the engine, then drains the
// log with take(), so an expectation covers just what happened since the previous drain. The log
// is a global that outlives a single test, which is why the fixture clears it during set-up.
std::vector<std::string> g_log;

// The tag is a described field, so scene JSON sets it before awake and the first line already
// carries it. A Recorder added from code logs its creation hooks under the default "r".
struct Recorder : Component {
    std::string tag = "r";
    void awake() override { g_log.push_back(tag + ":awake"); }
    void onEnable() override { g_log.push_back(tag + ":enable"); }
    void start() override { g_log.push_back(tag + ":start"); }
    void update() override { g_log.push_back(tag + ":update"); }
    void lateUpdate() override { g_log.push_back(tag + ":late"); }
    void onDisable() override { g_log.push_back(tag + ":disable"); }
    void onDestroy() override { g_log.push_back(tag + ":destroy"); }
    void onApplicationPause(bool p) override { g_log.push_back(tag + (p ? ":pause" : ":resume")); }
    static void describe(Describe<Recorder>& d) { d.field("tag", &Recorder::tag); }
};

// Adds a Recorder to its object during its first frame step.
struct Spawner : Component {
    void update() override {
        // Without this latch a new Recorder would be added on each frame.
        if (done) return;
        done = true;
        auto* r = gameObject().addComponent<Recorder>();
        r->tag = "late-comer";
        g_log.push_back("spawned");
    }
    bool done = false;
};

// The stage shows how far the routine has got: 1 once start has run, 2 a frame later, 3 after a
// second of game time, 4 once the flag is seen set.
struct Waiter : Component {
    int stage = 0;
    bool flag = false;
    void start() override { startRoutine(run()); }
    Routine run() {
        stage = 1;
        co_await nextFrame();
        stage = 2;
        co_await seconds(1.0f);
        stage = 3;
        co_await until([this] { return flag; });
        stage = 4;
    }
};
// Moves its own object into the surviving scene from one of its hooks (as the first music player
// does from awake), so the scene's list of top-level objects shifts under the engine's walk.
struct Leaver : Component {
    // Picks the hook that makes the move. Both hooks log before moving, so the log shows the hook
    // ran even when the move is not asked for.
    std::string when = "awake"; // or "disable"
    void awake() override {
        g_log.push_back("leaver:awake");
        if (when == "awake") gameObject().dontDestroyOnLoad();
    }
    void onDisable() override {
        g_log.push_back("leaver:disable");
        if (when == "disable") gameObject().dontDestroyOnLoad();
    }
    static void describe(Describe<Leaver>& d) { d.field("when", &Leaver::when); }
};
} // namespace
// Registration lets scene JSON name these types. Components declared inside a test body go without
// it because they are added through addComponent<T>().
QUIVER_COMPONENT(Leaver)
QUIVER_COMPONENT(Recorder)
QUIVER_COMPONENT(Spawner)
QUIVER_COMPONENT(Waiter)

struct Frame : test::EngineFixture {
    // The base set-up has to run first, as it creates the engine. Clearing afterwards drops
    // whatever earlier tests left in the shared log.
    void SetUp() override {
        test::EngineFixture::SetUp();
        g_log.clear();
    }
    // Hands over the log and leaves it empty, so a bare call also serves to discard lines that a
    // test does not care about.
    std::vector<std::string> take() { return std::exchange(g_log, {}); }
};

TEST_F(Frame, EveryTopLevelObjectGetsItsHooksOnceWhateverAHookDoesToTheList) {
    using V = std::vector<std::string>;
    load("s", R"({"name":"s","objects":[{"name":"Music","components":[{"type":"Leaver"}]},
      {"name":"After","components":[{"type":"Recorder","tag":"after"}]},
      {"name":"Last","components":[{"type":"Recorder","tag":"last"}]}]})");
    // Music leaves the list during its own awake, which shifts After into its place. A walk by
    // plain index would then skip After, and one that started over could wake an object twice.
    EXPECT_EQ(take(), (V{"leaver:awake", "after:awake", "after:enable", "last:awake", "last:enable"}));
    EXPECT_EQ(engine->persistentScene().roots().size(), 1u);

    load("t", R"({"name":"t","objects":[{"name":"Leaving","components":[{"type":"Leaver","when":"disable"}]},
      {"name":"Next","components":[{"type":"Recorder","tag":"next"}]}]})");
    // The old scene is torn down before the new one wakes. Music is missing from the teardown
    // because it now belongs to the persistent scene, and Leaving logs its awake but stays, since
    // its "when" is "disable".
    EXPECT_EQ(take(), (V{"after:disable", "after:destroy", "last:disable", "last:destroy", "leaver:awake",
                         "next:awake", "next:enable"}));
    // Unloading: the first object leaves the list from its disable hook; the next still gets its hooks.
    load("u", R"({"name":"u","objects":[]})");
    EXPECT_EQ(take(), (V{"leaver:disable", "next:disable", "next:destroy"}));
}

TEST_F(Frame, HookOrder) {
    load("s", R"({"name":"s","objects":[
      {"name":"A","components":[{"type":"Recorder","tag":"a"}],
       "children":[{"name":"B","components":[{"type":"Recorder","tag":"b"},{"type":"Recorder","tag":"off","enabled":false}]}]}]})");
    using V = std::vector<std::string>;
    // Created and enabled per component in hierarchy order; a disabled component is still created.
    EXPECT_EQ(take(), (V{"a:awake", "a:enable", "b:awake", "b:enable", "off:awake"}));
    engine->runFrames(1);
    // The steps run in passes over the whole hierarchy: all starts, then all updates, then all
    // late updates. "off" is absent from them because it is disabled.
    EXPECT_EQ(take(), (V{"a:start", "b:start", "a:update", "b:update", "a:late", "b:late"}));
    engine->runFrames(1);
    EXPECT_EQ(take(), (V{"a:update", "b:update", "a:late", "b:late"}));
    engine->setApplicationPaused(true);
    engine->setApplicationPaused(false);
    EXPECT_EQ(take(), (V{"a:pause", "b:pause", "a:resume", "b:resume"}));
    // Deactivating the parent disables the child's component too, within the call and without
    // waiting for a frame. "off" logs nothing as it was never enabled.
    engine->find("A")->setActive(false);
    EXPECT_EQ(take(), (V{"a:disable", "b:disable"}));
    engine->runFrames(1);
    EXPECT_TRUE(take().empty());
    engine->find("A")->setActive(true); // no second awake or start
    engine->runFrames(1);
    EXPECT_EQ(take(), (V{"a:enable", "b:enable", "a:update", "b:update", "a:late", "b:late"}));
    destroy(engine->find("A"));
    EXPECT_TRUE(take().empty());
    engine->runFrames(1);
    // The destroyed object still gets a full frame, and teardown follows component by component,
    // parent first. "off" gets destroy without disable: it was created but never enabled.
    EXPECT_EQ(take(), (V{"a:update", "b:update", "a:late", "b:late", "a:disable", "a:destroy", "b:disable",
                         "b:destroy", "off:destroy"}));
}

TEST_F(Frame, ComponentAddedMidFrameStartsNextFrame) {
    load("s", R"({"name":"s","objects":[{"name":"A","components":[{"type":"Spawner"}]}]})");
    engine->runFrames(1);
    using V = std::vector<std::string>;
    // "spawned" comes last, which shows that awake and enable run inside addComponent. Start and
    // update are held back, although the Spawner's own update pass was still under way.
    EXPECT_EQ(take(), (V{"r:awake", "r:enable", "spawned"})); // tag set after creation hooks
    engine->runFrames(1);
    EXPECT_EQ(take(), (V{"late-comer:start", "late-comer:update", "late-comer:late"}));
}

TEST_F(Frame, DeferredDestructionOnlyAfterTheFrame) {
    struct Killer : Component {
        Ref<GameObject> victim;
        bool seenAfter = false;
        void update() override {
            // The pending check keeps the request from being made again while the victim is still
            // around.
            if (victim && !victim->pendingDestroy()) {
                destroy(victim.get());
                // Looked up straight after the request, within the same update, so the result
                // reflects the middle of the frame.
                seenAfter = engine_find();
            }
        }
        bool engine_find() { return Engine::get().find("Victim") != nullptr; }
    };
    load("s", R"({"name":"s","objects":[{"name":"Victim","components":[{"type":"Recorder","tag":"v"}]}]})");
    auto* k = engine->createObject("K")->addComponent<Killer>();
    k->victim = engine->find("Victim");
    // Drops the victim's awake and enable lines so that the final expectation begins at start.
    take();
    engine->runFrames(1);
    EXPECT_TRUE(k->seenAfter); // destroy() during the frame leaves it findable
    // The victim still got its late step in the frame of its destruction.
    using V = std::vector<std::string>;
    EXPECT_EQ(take(), (V{"v:start", "v:update", "v:late", "v:disable", "v:destroy"}));
    EXPECT_EQ(engine->find("Victim"), nullptr);
}

TEST_F(Frame, TimeScaleZeroFreezesDelayedCallsTimedDestructionAndWaits) {
    load("s", R"({"name":"s","objects":[{"name":"W","components":[{"type":"Waiter"}]},{"name":"T"}]})");
    auto* w = engine->find("W")->getComponent<Waiter>();
    int calls = 0;
    engine->runFrames(1); // start: stage 1
    // Both the call and the timed destruction are due half a second of scaled time from here.
    w->invoke("ping", 0.5f, [&] { ++calls; });
    destroy(engine->find("T"), 0.5f);
    engine->runFrames(1);
    EXPECT_EQ(w->stage, 2);
    Time::setTimeScale(0);
    engine->runSeconds(5);
    EXPECT_EQ(calls, 0);
    EXPECT_NE(engine->find("T"), nullptr);
    EXPECT_EQ(w->stage, 2);
    EXPECT_TRUE(w->isInvoking("ping"));
    // Just the two frames run before the freeze count, at 1/60 s each; the five frozen seconds add
    // nothing.
    EXPECT_NEAR(Time::timeSinceLevelLoad(), 2 / 60.0, 1e-6);
    Time::setTimeScale(1);
    // 0.6 s passes the two 0.5 s delays but not the routine's 1 s wait. The further 0.5 s below
    // brings that wait to about 1.1 s, so stage 3 is reached.
    engine->runSeconds(0.6);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(engine->find("T"), nullptr);
    EXPECT_EQ(w->stage, 2);
    engine->runSeconds(0.5);
    EXPECT_EQ(w->stage, 3);
    w->flag = true;
    engine->runFrames(1);
    EXPECT_EQ(w->stage, 4);
}

TEST_F(Frame, CancelInvokeAndOwnerDestroyedDropCalls) {
    load("s", R"({"name":"s","objects":[{"name":"A","components":[{"type":"Recorder"}]}]})");
    auto* r = engine->find("A")->getComponent<Recorder>();
    int calls = 0;
    // The callbacks add 1, 10 and 100, so the total tells which of them ran. At 0.15 s "b" is due,
    // "a" has been cancelled and "c" is still waiting, which gives 10.
    r->invoke("a", 0.1f, [&] { ++calls; });
    r->invoke("b", 0.1f, [&] { calls += 10; });
    r->cancelInvoke("a");
    r->invoke("c", 0.2f, [&] { calls += 100; });
    engine->runSeconds(0.15);
    EXPECT_EQ(calls, 10);
    destroy(engine->find("A"));
    // Runs well past the 0.2 s at which "c" was due; the total stays at 10 because its owner is
    // gone.
    engine->runSeconds(0.2);
    EXPECT_EQ(calls, 10);
}

TEST_F(Frame, RoutineAbandonedWhenItsObjectIsDeactivated) {
    load("s", R"({"name":"s","objects":[{"name":"W","components":[{"type":"Waiter"}]}]})");
    auto* w = engine->find("W")->getComponent<Waiter>();
    engine->runFrames(2);
    EXPECT_EQ(w->stage, 2);
    engine->find("W")->setActive(false);
    // Two seconds while inactive and two more once active again both exceed the 1 s wait, so a
    // routine that was merely paused would have reached stage 3.
    engine->runSeconds(2);
    engine->find("W")->setActive(true);
    engine->runSeconds(2);
    EXPECT_EQ(w->stage, 2); // never resumed, even once active again
}

TEST_F(Frame, RoutineWaitsOnAnOperationAndCancelsItWhenAbandoned) {
    // A hand-operated operation: the test sets done itself, and cancelled records that the engine
    // called cancel().
    struct Op : AsyncOperation {
        bool done = false, cancelled = false;
        bool isDone() const override { return done; }
        void cancel() override { cancelled = true; }
    };
    struct User : Component {
        std::shared_ptr<Op> op = std::make_shared<Op>();
        bool finished = false;
        Routine run() {
            co_await op;
            finished = true;
        }
    };
    load("s", R"({"name":"s","objects":[]})");
    auto* a = engine->createObject("A")->addComponent<User>();
    auto* b = engine->createObject("B")->addComponent<User>();
    a->startRoutine(a->run());
    b->startRoutine(b->run());
    engine->runFrames(3);
    a->op->done = true;
    engine->runFrames(1);
    EXPECT_TRUE(a->finished);
    // Takes a share of the operation before its component is destroyed, since reading it through b
    // afterwards would use a dead object.
    auto bop = b->op;
    destroy(&b->gameObject());
    engine->runFrames(1);
    EXPECT_TRUE(bop->cancelled);
}

TEST_F(Frame, RoutineThatDeactivatesItsOwnObjectStopsSafely) {
    struct SelfStopper : Component {
        int after = 0;
        Routine run() {
            co_await nextFrame();
            gameObject().setActive(false);
            ++after; // the running body finishes its step; it is not resumed again
            co_await nextFrame();
            ++after;
        }
    };
    load("s", R"({"name":"s","objects":[]})");
    auto* s = engine->createObject("S")->addComponent<SelfStopper>();
    s->startRoutine(s->run());
    // Four frames are more than the routine's two waits need, so a wrongly resumed body would have
    // raised the count to 2.
    engine->runFrames(4);
    EXPECT_EQ(s->after, 1);
}

TEST_F(Frame, StartWaitsUntilTheComponentIsFirstEnabled) {
    load("s", R"({"name":"s","objects":[{"name":"A","components":[{"type":"Recorder","tag":"a"}]}]})");
    auto* r = engine->find("A")->getComponent<Recorder>();
    r->setEnabled(false);
    engine->runFrames(2);
    using V = std::vector<std::string>;
    EXPECT_EQ(take(), (V{"a:awake", "a:enable", "a:disable"}));
    // Start was held back through two disabled frames. It now runs once, after enable and ahead of
    // the first update.
    r->setEnabled(true);
    engine->runFrames(2);
    EXPECT_EQ(take(), (V{"a:enable", "a:start", "a:update", "a:late", "a:update", "a:late"}));
}

namespace {
// Throws an int from start or a standard exception from update, covering both a value without a
// message and one with text to report.
struct Thrower : Component {
    std::string when = "update";
    void start() override {
        if (when == "start") throw 42;
    }
    void update() override {
        if (when == "update") throw std::runtime_error("bow string snapped");
    }
    static void describe(Describe<Thrower>& d) { d.field("when", &Thrower::when); }
};
struct Counter : Component {
    int updates = 0;
    void update() override { ++updates; }
};
} // namespace
QUIVER_COMPONENT(Thrower)
QUIVER_COMPONENT(Counter)

TEST_F(Frame, AThrowingHookIsReportedOnceAndTheFrameGoesOn) {
    load("s", R"({"name":"s","objects":[
        {"name":"Rig","children":[{"name":"Bow","components":[{"type":"Thrower"},{"type":"Counter"}]}]},
        {"name":"Quiver","components":[{"type":"Thrower","when":"start"},{"type":"Counter"}]}]})");
    test::ErrorLog errors;
    Engine* before = Engine::current();
    // Three frames run, yet one line per failing hook is expected. Quiver's line comes first
    // although Rig precedes it in the scene, because starts run before updates.
    engine->runFrames(3);
    EXPECT_EQ(Engine::current(), before);
    // The Counter sits after the Thrower on the same object, so three updates show that a throw
    // does not cut off the components behind it.
    EXPECT_EQ(engine->find("Rig/Bow")->getComponent<Counter>()->updates, 3);
    EXPECT_EQ(engine->find("Quiver")->getComponent<Counter>()->updates, 3);
    ASSERT_EQ(errors.lines.size(), 2u) << errors.lines.back();
    EXPECT_EQ(errors.lines[0], "hook failed: Thrower.start on \"Quiver\": int");
    EXPECT_EQ(errors.lines[1], "hook failed: Thrower.update on \"Rig/Bow\": std::runtime_error: bow string snapped");
}

namespace {
// Survives loads and waits on a background load.
struct LoadWaiter : Component {
    std::shared_ptr<AsyncOperation> op;
    bool resumed = false;
    // The move happens in start, so a frame must run before the next load or the waiter would be
    // unloaded with its scene.
    void start() override { gameObject().dontDestroyOnLoad(); }
    void wait(std::shared_ptr<AsyncOperation> o) {
        // The operation is kept after the routine ends so that the test can still ask how it
        // finished. The resumed flag is not reset here; callers clear it before waiting again.
        op = std::move(o);
        startRoutine(run());
    }
    Routine run() {
        co_await op;
        resumed = true;
    }
};
} // namespace
QUIVER_COMPONENT(LoadWaiter)

TEST_F(Frame, ABackgroundLoadThatCannotFinishCompletesCancelledAndItsWaiterResumes) {
    scene("A", R"({"name":"A","objects":[{"name":"W","components":[{"type":"LoadWaiter"}]}]})");
    scene("B", R"({"name":"B","objects":[]})");
    // The misspelt key is deliberate: it makes the scene data invalid, and the last error checked
    // below quotes it.
    scene("Bad", R"({"name":"Bad","objects":[{"name":"X","postion":[0,0]}]})");
    engine->setBuildList({{"A", "A.json"}, {"B", "B.json"}, {"Bad", "Bad.json"}});
    engine->loadSceneNow("A");
    engine->runFrames(1);
    // Fetched once and used across the later loads, which works because its object has already
    // moved to the persistent scene.
    auto* w = engine->find("W")->getComponent<LoadWaiter>();
    test::ErrorLog errors;

    // Superseded by a plain load asked for first.
    engine->loadScene("A");
    w->wait(engine->loadSceneAsync("B"));
    engine->runFrames(2);
    EXPECT_TRUE(w->resumed);
    EXPECT_TRUE(w->op->isDone());
    EXPECT_TRUE(w->op->isCancelled());
    EXPECT_EQ(engine->activeScene().name(), "A");

    // Bad data and unknown scenes: cancelled, the scene stays.
    for (const char* target : {"Bad", "Nowhere"}) {
        w->resumed = false;
        w->wait(engine->loadSceneAsync(target));
        engine->runFrames(3);
        EXPECT_TRUE(w->resumed) << target;
        EXPECT_TRUE(w->op->isCancelled()) << target;
        EXPECT_EQ(engine->activeScene().name(), "A") << target;
    }
    // One line each for "Bad" and "Nowhere". The superseded load ran under the same collector and
    // logged no error.
    EXPECT_EQ(errors.lines.size(), 2u);

    // A plain load of bad data mid-game keeps the scene too.
    engine->loadScene("Bad");
    engine->runFrames(1);
    EXPECT_EQ(engine->activeScene().name(), "A");
    EXPECT_NE(errors.lines.back().find("unknown key \"postion\""), std::string::npos) << errors.lines.back();

    w->resumed = false;
    w->wait(engine->loadSceneAsync("B"));
    engine->runFrames(2);
    EXPECT_TRUE(w->resumed);
    EXPECT_FALSE(w->op->isCancelled());
    EXPECT_EQ(engine->activeScene().name(), "B");
}

namespace {
// Left unregistered, as it serves as a base: InheritsHooks declares no hooks itself and must still
// get both of these.
struct CountingBase : Component {
    int updates = 0, lates = 0;
    void update() override { ++updates; }
    void lateUpdate() override { ++lates; }
};
struct InheritsHooks : CountingBase {};
struct HidesHook : Component {
    int updates = 0;

  private:
    // Private access does not stop a virtual call made through the base class, so the engine still
    // reaches this override.
    void update() override { ++updates; }
};
struct NoHooks : Component {};
} // namespace
QUIVER_COMPONENT(InheritsHooks)
QUIVER_COMPONENT(HidesHook)
QUIVER_COMPONENT(NoHooks)

TEST_F(Frame, HooksInheritedOrPrivateStillRunAndHooklessTypesAreSkipped) {
    load("s", R"({"name":"s","objects":[{"name":"A","components":[{"type":"InheritsHooks"},{"type":"HidesHook"},
                                                                     {"type":"NoHooks"}]}]})");
    engine->runFrames(4); // started in the first
    GameObject* a = engine->find("A");
    EXPECT_EQ(a->getComponent<InheritsHooks>()->updates, 4);
    EXPECT_EQ(a->getComponent<InheritsHooks>()->lates, 4);
    EXPECT_EQ(a->getComponent<HidesHook>()->updates, 4);
    // The wants queries tell whether a type has the hook at all. HidesHook overrides update alone,
    // so it reports no late step.
    EXPECT_FALSE(a->getComponent<NoHooks>()->wantsUpdate());
    EXPECT_FALSE(a->getComponent<NoHooks>()->wantsLateUpdate());
    EXPECT_FALSE(a->getComponent<HidesHook>()->wantsLateUpdate());
}

TEST_F(Frame, FrameStepsFollowTheHierarchyAsItChanges) {
    load("s", R"({"name":"s","objects":[{"name":"A","components":[{"type":"Recorder","tag":"a"}]},
                                        {"name":"B","components":[{"type":"Recorder","tag":"b"}]},
                                        {"name":"C","active":false,"components":[{"type":"Recorder","tag":"c"}]}]})");
    using V = std::vector<std::string>;
    // Drains the log and reduces it to the tags that updated, in order: "a:update" becomes "a",
    // while start and late lines are dropped.
    auto updates = [&] {
        V out;
        for (auto& s : take())
            if (s.ends_with(":update")) out.push_back(s.substr(0, s.find(':')));
        return out;
    };
    engine->runFrames(2);
    EXPECT_EQ(updates(), (V{"a", "b", "a", "b"}));
    engine->find("A")->setParent(engine->find("B")); // now after B, as B's child
    engine->runFrames(1);
    EXPECT_EQ(updates(), (V{"b", "a"}));
    engine->find("C")->setActive(true);
    engine->find("B/A")->setActive(false);
    engine->runFrames(1);
    EXPECT_EQ(updates(), (V{"b", "c"}));
    // This disables B's component but not B itself, so its child A still runs. A comes before C
    // because B's subtree precedes C.
    engine->find("B")->getComponent<Recorder>()->setEnabled(false);
    engine->find("B/A")->setActive(true);
    engine->runFrames(1);
    EXPECT_EQ(updates(), (V{"a", "c"}));
    // A parent going inactive takes its children out of the frame, and back in.
    engine->find("B")->setActive(false);
    engine->runFrames(1);
    EXPECT_EQ(updates(), (V{"c"}));
    EXPECT_FALSE(engine->find("B/A")->activeInHierarchy());
    engine->find("B")->setActive(true);
    // With no parent, A becomes a top-level object placed after C. B is active again but its
    // Recorder is still disabled, hence "c" then "a".
    engine->find("B/A")->setParent(nullptr);
    engine->runFrames(1);
    EXPECT_EQ(updates(), (V{"c", "a"}));
}
