// Scenes from data: build list, deferred and background loads, surviving objects, and bad data.
#include "Fixture.h"

#include <cstdio>
#include <regex>

using namespace eng;

namespace {
// Marks its object as surviving scene changes. The mark is set in start, so a test runs a frame
// after loading before it switches scenes.
struct Keeper : Component {
    void start() override { gameObject().dontDestroyOnLoad(); }
};
// Has a field for each kind of value the bad-data cases get wrong: integer, float, object
// reference, component reference and template.
struct Typed : Component {
    int count = 0;
    float speed = 0;
    std::string label;
    Ref<GameObject> target;
    Ref<Typed> twin;
    TemplateRef spawn;
    // The names given here are the JSON keys, and the error messages quote them too.
    static void describe(Describe<Typed>& d) {
        d.field("count", &Typed::count).field("speed", &Typed::speed).field("label", &Typed::label);
        d.field("target", &Typed::target).field("twin", &Typed::twin).field("spawn", &Typed::spawn);
    }
};
} // namespace
QUIVER_COMPONENT(Keeper)
QUIVER_COMPONENT(Typed)

struct Scenes : test::EngineFixture {
    // The base SetUp comes first because the build list below is set on the fixture's engine.
    void SetUp() override {
        test::EngineFixture::SetUp();
        scene(
            "First",
            R"({"name":"First","objects":[{"name":"Service","components":[{"type":"Keeper"}]},{"name":"Local"}]})");
        scene("Second", R"({"name":"Second","objects":[{"name":"Other"}]})");
        // The position in this list is the build index: First is 0 and Second is 1.
        engine->setBuildList({{"First", "First.json"}, {"Second", "Second.json"}});
    }
};

TEST_F(Scenes, LoadIsDeferredToTheFrameStartAndKeepsOnlySurvivors) {
    engine->loadSceneNow("First");
    engine->runFrames(1);
    EXPECT_EQ(engine->activeScene().name(), "First");
    EXPECT_EQ(engine->activeScene().buildIndex(), 0);
    // Handles are taken before the switch, so the checks below follow these very objects and not
    // others of the same name.
    Ref<GameObject> local = engine->find("Local");
    Ref<GameObject> service = engine->find("Service");
    // Loads by build index. The call only queues the change; the next frame carries it out.
    engine->loadScene(1);
    EXPECT_EQ(engine->activeScene().name(), "First"); // not yet
    EXPECT_TRUE(local);
    engine->runFrames(1);
    EXPECT_EQ(engine->activeScene().name(), "Second");
    EXPECT_EQ(engine->activeScene().buildIndex(), 1);
    EXPECT_FALSE(local);
    EXPECT_TRUE(service);
    // Service is not in Second's data, but a search by name still reaches the surviving object.
    EXPECT_EQ(engine->find("Service"), service.get());
    EXPECT_NE(engine->find("Other"), nullptr);
    EXPECT_EQ(engine->sceneIndex("Second"), 1);
}

TEST_F(Scenes, BackgroundLoadCompletesOnALaterFrame) {
    engine->loadSceneNow("First");
    auto op = engine->loadSceneAsync("Second");
    EXPECT_FALSE(op->isDone());
    engine->runFrames(1);
    EXPECT_EQ(engine->activeScene().name(), "First");
    // After one frame the load is past half way, but the old scene stays active. The switch and
    // isDone come together on the second frame.
    EXPECT_GT(op->progress(), 0.5f);
    engine->runFrames(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(engine->activeScene().name(), "Second");
}

TEST_F(Scenes, BadDataGivesOneClearError) {
    prefab("Good", R"({"name":"Good"})");
    struct Case {
        const char* what;
        const char* json;
        const char* expect; // regex on the message
    };
    // Each pattern needs to match only part of the message. Between them the rows pin down its
    // order: file, object path, component, field, then the cause. A nested object is named by its
    // full path, as in "A/B".
    const Case cases[] = {
        {"syntax", R"({"name":"x","objects":[{"name":"A",}]})", R"(bad\.json: syntax error)"},
        {"unknown component",
         R"({"name":"x","objects":[{"name":"A","children":[{"name":"B","components":[{"type":"Nope"}]}]}]})",
         R"(bad\.json: object "A/B": component Nope: unknown component type)"},
        {"unknown field",
         R"({"name":"x","objects":[{"name":"A","components":[{"type":"Typed","colour":1}]}]})",
         R"(object "A": component Typed: field "colour": unknown field)"},
        {"wrong type",
         R"({"name":"x","objects":[{"name":"A","components":[{"type":"Typed","count":"three"}]}]})",
         R"(component Typed: field "count": expected a number)"},
        {"fraction for int",
         R"({"name":"x","objects":[{"name":"A","components":[{"type":"Typed","count":1.5}]}]})",
         R"(field "count": expected an integer)"},
        {"dangling reference",
         R"({"name":"x","objects":[{"name":"A","components":[{"type":"Typed","target":"Ghost/Arm"}]}]})",
         R"(object "A": component Typed: field "target": reference to a missing object "Ghost/Arm")"},
        {"reference without the type",
         R"({"name":"x","objects":[{"name":"A","components":[{"type":"Typed","twin":"B"}]},{"name":"B"}]})",
         R"(field "twin": object "B" has no component of the referenced type)"},
        {"missing template field",
         R"({"name":"x","objects":[{"name":"A","components":[{"type":"Typed","spawn":"Nothing"}]}]})",
         R"(field "spawn": missing template "Nothing")"},
        {"missing template instance", R"({"name":"x","objects":[{"template":"Nothing"}]})",
         R"(missing template "Nothing")"},
        {"unknown node key", R"({"name":"x","objects":[{"name":"A","postion":[1,2]}]})",
         R"(object "A": unknown key "postion")"},
        {"bad vector", R"({"name":"x","objects":[{"name":"A","position":[1]}]})",
         R"(object "A": field "position": expected \[x, y\])"},
    };
    for (const Case& c : cases) {
        std::string file = scene("bad", c.json);
        try {
            engine->loadSceneNow(file);
            // Reached only if the bad data was accepted. ADD_FAILURE does not stop the test, so
            // the remaining rows still run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const DataError& e) {
            EXPECT_TRUE(std::regex_search(e.what(), std::regex(c.expect))) << c.what << ": " << e.what();
        }
    }
    // A template with an error names the template file.
    prefab("Broken", R"({"name":"Broken","components":[{"type":"Typed","speed":true}]})");
    // The message names the file that holds the mistake, prefabs/Broken.json and not bad.json, but
    // calls the object by its name in the scene, "B1".
    try {
        engine->loadSceneNow(scene("bad", R"({"name":"x","objects":[{"template":"Broken","name":"B1"}]})"));
        ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
        EXPECT_TRUE(std::regex_search(
            e.what(), std::regex(R"(prefabs/Broken\.json: object "B1": component Typed: field "speed")")))
            << e.what();
    }
}

// Starts the real executable as a child process, because the exit status and the printed text are
// what is under test.
TEST(Runner, HeadlessRunReportsBadDataAndBadScriptsWithStatus2) {
    std::string dir = test::tempDir();
    std::string data = dir + "/data";
    auto run = [&](const std::string& args, std::string& out) {
        // 2>&1 sends error output into the same pipe, so out holds both the messages and the
        // RESULT line.
        std::string cmd = std::string(QUIVER_EXE) + " --headless --data-dir " + data + " " + args + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        char buf[4096];
        out.clear();
        // Reads until fread returns 0, so the child can't block on a full pipe. pclose then waits
        // for it and returns a wait status, from which WEXITSTATUS takes the exit code.
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        int st = pclose(p);
        return WEXITSTATUS(st);
    };
    std::string out;
    std::string bad = test::writeFile(
        dir, "bad.json", R"({"name":"x","objects":[{"name":"A","components":[{"type":"Nope"}]}]})");
    EXPECT_EQ(run("--scene " + bad + " --frames 3", out), 2);
    EXPECT_NE(out.find("component Nope: unknown component type"), std::string::npos) << out;
    // A failed run prints no RESULT line, so a caller can't mistake it for a finished one.
    EXPECT_EQ(out.find("RESULT"), std::string::npos);

    std::string good = test::writeFile(dir, "good.json", R"({"name":"Tiny","objects":[{"name":"A"}]})");
    // The world point has one coordinate where two are needed. The message counts events from 1,
    // so the first one is "event 1".
    std::string script = test::writeFile(dir, "in.json", R"([{"t":0.1,"pointer":"down","world":[1]}])");
    EXPECT_EQ(run("--scene " + good + " --input " + script, out), 2);
    EXPECT_NE(out.find("in.json: event 1: \"world\" must be [x, y]"), std::string::npos) << out;

    script = test::writeFile(
        dir, "in2.json",
        R"([{"t":0.1,"drag":{"from":[0,0],"to":[3,0],"duration":0.2}},{"t":0.5,"key":"Escape"}])");
    // 30 frames give a time of 0.5, so a headless frame lasts 1/60 second. The scene was given as
    // a file and is in no build list, hence the index -1.
    EXPECT_EQ(run("--scene " + good + " --input " + script + " --frames 30", out), 0);
    EXPECT_NE(out.find(R"(RESULT {"frames":30,"scene":"Tiny","sceneIndex":-1,"time":0.5})"),
              std::string::npos)
        << out;

    // A malformed option ends with the same status 2 as bad data.
    EXPECT_EQ(run("--frames many", out), 2);
    EXPECT_NE(out.find("--frames: not a number"), std::string::npos);
    std::filesystem::remove_all(dir);
}
