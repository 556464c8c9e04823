// Templates and references: which component a reference picks, all-or-nothing instantiation, and
// templates checked when the scene that names them loads.
#include "Fixture.h"

#include <fstream>
#include <regex>

using namespace eng;

namespace {
// Count the hook calls of all Pickers together, so a test can tell that a discarded object was
// never announced.
int g_awakes = 0;
int g_attached = 0;

// The role tells apart several Parts on one object, which shows which of them a reference picked.
struct Part : Component {
    std::string role;
    static void describe(Describe<Part>& d) { d.field("role", &Part::role); }
};
// Holds a component reference, an object reference and a template, and records when its hooks run.
struct Picker : Component {
    Ref<Part> part;
    Ref<GameObject> object;
    TemplateRef spawn;
    bool partSetWhenAttached = false;
    void onAttached() override {
        ++g_attached;
        // Notes whether the reference was already filled when the hook ran; a Picker whose data
        // names a part should see it here.
        partSetWhenAttached = static_cast<bool>(part);
    }
    void awake() override { ++g_awakes; }
    static void describe(Describe<Picker>& d) {
        d.field("part", &Picker::part).field("object", &Picker::object).field("spawn", &Picker::spawn);
    }
};
} // namespace
QUIVER_COMPONENT(Part)
QUIVER_COMPONENT(Picker)

struct Templates : test::EngineFixture {
    void SetUp() override {
        test::EngineFixture::SetUp();
        // The counters are globals and would otherwise carry over from one test to the next in the
        // same process.
        g_awakes = g_attached = 0;
    }
    // Three Parts on one object, in a fixed order: index 0 is "body", 1 is "fuse" and 2 is
    // "blast".
    static constexpr const char* kBomb =
        R"({"name":"Bomb","components":[{"type":"Part","role":"body"},{"type":"Part","role":"fuse"},
                                         {"type":"Part","role":"blast"}]})";
    // Loads a scene with the Bomb and a Picker whose part is ref, and returns the role of the Part
    // it got. ref is pasted in as raw JSON, so a plain name must bring its own quotes. The
    // reference is followed without a check, so it has to resolve.
    std::string pick(const std::string& ref) {
        load("s", std::string(R"({"name":"s","objects":[)") + kBomb +
                      R"(,{"name":"P","components":[{"type":"Picker","part":)" + ref + "}]}]}");
        return engine->find("P")->getComponent<Picker>()->part->role;
    }
    // Returns the message of the DataError, or "no error" when the load succeeds, a text that none
    // of the expected messages match.
    std::string loadError(const std::string& json) {
        try {
            load("s", json);
        } catch (const DataError& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST_F(Templates, ReferenceIndexPicksTheNthComponentOfTheType) {
    // Without an index a reference means the first component of the type, in the short form and in
    // the object form alike.
    EXPECT_EQ(pick(R"("Bomb")"), "body");
    EXPECT_EQ(pick(R"({"ref":"Bomb"})"), "body");
    EXPECT_EQ(pick(R"({"ref":"Bomb","index":1})"), "fuse");
    EXPECT_EQ(pick(R"({"ref":"Bomb","index":2})"), "blast");

    struct Case {
        const char* ref;
        const char* expect;
    };
    // Index 3 is one past the last of the three Parts. A negative or quoted index is refused for
    // its form, before any component is looked up, and an unknown key is an error rather than
    // ignored.
    const Case bad[] = {
        {R"({"ref":"Bomb","index":3})", R"(field "part": object "Bomb" has no component .* at index 3)"},
        {R"({"ref":"Bomb","index":-1})", R"(field "part": a reference "index" is a component position)"},
        {R"({"ref":"Bomb","index":"1"})", R"(field "part": a reference "index" is a component position)"},
        {R"({"ref":"Bomb","slot":1})", R"(field "part": unknown key "slot" in a reference)"},
    };
    for (const Case& c : bad) {
        std::string err = loadError(std::string(R"({"name":"s","objects":[)") + kBomb +
                                    R"(,{"name":"P","components":[{"type":"Picker","part":)" + c.ref + "}]}]}");
        EXPECT_TRUE(std::regex_search(err, std::regex(c.expect))) << c.ref << ": " << err;
    }
    // An object reference points at the whole object, so an index has no meaning there and is
    // refused too.
    std::string err = loadError(std::string(R"({"name":"s","objects":[)") + kBomb +
                                R"(,{"name":"P","components":[{"type":"Picker","object":{"ref":"Bomb","index":1}}]}]})");
    EXPECT_NE(err.find("an object reference takes no component \"index\""), std::string::npos) << err;
}

TEST_F(Templates, InstantiateAttachesNothingWhenAFieldFailsAndAnnouncesOnlyAFinishedTree) {
    load("s", R"({"name":"s","objects":[{"name":"Floor"}]})");
    // The second child's reference is dangling: the first child and the root were already built.
    prefab("Half", R"({"name":"Half","components":[{"type":"Picker"}],
                      "children":[{"name":"A","components":[{"type":"Part"},{"type":"Picker","part":"Half/A"}]},
                                  {"name":"B","components":[{"type":"Picker","object":"Nowhere"}]}]})");
    TemplateRef half("Half");
    // Created before the calls below so that it catches what they log.
    test::ErrorLog errors;
    size_t roots = engine->activeScene().roots().size();
    // Unlike a scene load, a failed instantiate does not throw: it logs one line and returns null.
    // It is tried without a parent and under Floor, as leftovers could hang in either place.
    EXPECT_EQ(engine->instantiate(half, {1, 2}), nullptr);
    EXPECT_EQ(engine->instantiate(half, {}, 0, engine->find("Floor")), nullptr);
    // Gives any leftover object two frames in which to wake and show up in the counters.
    engine->runFrames(2);
    EXPECT_EQ(engine->activeScene().roots().size(), roots);
    EXPECT_EQ(engine->find("Floor")->childCount(), 0u);
    EXPECT_EQ(engine->findObjectOfType<Picker>(), nullptr);
    EXPECT_EQ(g_awakes, 0);
    // The root and A each have a Picker that was built before B failed, so a count of 0 means the
    // hooks wait until the whole tree has succeeded.
    EXPECT_EQ(g_attached, 0);
    ASSERT_EQ(errors.lines.size(), 2u);
    EXPECT_NE(errors.lines[0].find("instantiate: "), std::string::npos);
    EXPECT_NE(errors.lines[0].find("prefabs/Half.json: object \"Half/B\": component Picker: field \"object\": "
                                   "reference to a missing object \"Nowhere\""),
              std::string::npos)
        << errors.lines[0];

    // The same kind of tree without a mistake. The Picker on A refers to the Part beside it
    // through the name "A", looked up inside the copy.
    prefab("Whole", R"({"name":"Whole","children":[{"name":"A","components":[{"type":"Part"},
                                                                              {"type":"Picker","part":"A"}]}]})");
    GameObject* o = engine->instantiate(TemplateRef("Whole"), {3, 0}, 0, engine->find("Floor"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->parent(), engine->find("Floor"));
    EXPECT_EQ(g_attached, 1);
    // References are filled before onAttached runs, so that hook may use them.
    EXPECT_TRUE(o->find("A")->getComponent<Picker>()->partSetWhenAttached);
    EXPECT_EQ(g_awakes, 1);
}

TEST_F(Templates, TemplatesNamedByASceneAreCheckedAtLoadWithoutHooks) {
    // The scene names Arrow and Arrow names Spark, whose child has the unknown field. The check
    // must follow templates named by other templates to find it, though nothing is instantiated.
    prefab("Arrow", R"({"name":"Arrow","components":[{"type":"Picker","spawn":"Spark"}]})");
    prefab("Spark", R"({"name":"Spark","children":[{"name":"Glow","components":[{"type":"Part","colour":1}]}]})");
    std::string err = loadError(
        R"({"name":"s","objects":[{"name":"Bow","components":[{"type":"Picker","spawn":"Arrow"}]}]})");
    // The nested template's own file, object path, component and field.
    EXPECT_TRUE(std::regex_search(
        err, std::regex(R"(prefabs/Spark\.json: object "Spark/Glow": component Part: field "colour": unknown field)")))
        << err;
    // The failed load leaves no part of the scene behind.
    EXPECT_EQ(engine->find("Bow"), nullptr);

    prefab("Spark", R"({"name":"Spark","children":[{"name":"Glow","components":[{"type":"Part","role":"glow"}]}]})");
    // Spark's file has just been rewritten; without this the load could reuse the earlier, broken
    // version.
    clearTemplateCache();
    g_attached = 0;
    load("s", R"({"name":"s","objects":[{"name":"Bow","components":[{"type":"Picker","spawn":"Arrow"}]}]})");
    EXPECT_EQ(g_attached, 1); // the scene's own Picker; the trial builds announced nothing
    // This counter was not reset, so 1 also shows that the failed load above woke nothing.
    EXPECT_EQ(g_awakes, 1);
    // The trial builds leave no roots behind: Bow is the only one.
    EXPECT_EQ(engine->activeScene().roots().size(), 1u);
}

namespace {
struct Note {
    std::string text;
};
} // namespace
// Tells the resource system how to load a Note. The specialization must stand before the first use
// of Asset<Note> or Resources::load<Note>.
template <>
struct eng::ResourceTraits<Note> {
    static constexpr const char* kind = "note";
    // Returns null and sets error on failure. Only the first line of the file is read, and an
    // empty file still gives a Note, with empty text.
    static std::shared_ptr<Note> load(const std::string& path, std::string& error) {
        std::ifstream in(Resources::assetPath(path));
        if (!in) {
            error = "no file";
            return nullptr;
        }
        auto n = std::make_shared<Note>();
        std::getline(in, n->text);
        return n;
    }
};
namespace {
struct Reader : Component {
    Asset<Note> note;
    static void describe(Describe<Reader>& d) { d.field("note", &Reader::note); }
};
} // namespace
QUIVER_COMPONENT(Reader)

TEST_F(Templates, NamesInDataStayInsideTheAssetsFolder) {
    // The engine's assets are a folder inside the fixture's one, so real files lie just outside.
    std::string inner = assets + "/inner";
    test::writeFile(inner, "notes/ok.txt", "inside");
    test::writeFile(inner, "prefabs/Fine.json", R"({"name":"Fine"})");
    test::writeFile(assets, "secret.txt", "outside");
    test::writeFile(assets, "Evil.json", R"({"name":"Evil"})");
    test::writeFile(assets, "scene.json", R"({"name":"Evil","objects":[]})");
    // The old engine is destroyed before the new one is made, so the two never exist together. The
    // cache is cleared afterwards so that nothing loaded under the previous folder can answer a
    // look-up.
    engine.reset();
    EngineOptions o;
    o.assetsDir = inner;
    engine = std::make_unique<Engine>(o);
    Resources::clearCache();

    // Loads a scene with the given objects and returns "loaded" or the error message, so one
    // substring check serves both outcomes. Each call overwrites the same scene file.
    auto loadText = [&](const std::string& objects) {
        std::string file = test::writeFile(inner, "scenes/s.json", R"({"name":"s","objects":[)" + objects + "]}");
        try {
            engine->loadSceneNow(file);
        } catch (const DataError& e) {
            return std::string(e.what());
        }
        return std::string("loaded");
    };
    const std::string outside = assets + "/secret.txt";
    const std::string refused = "is not a name inside the assets folder";
    // The refused names lead to files that do exist, so the refusal can't be a plain missing-file
    // error. "notes/../../secret.txt" first enters a folder and then climbs out: one ".." undoes
    // notes and the second leaves inner.
    const struct {
        std::string objects;
        std::string expect;
    } cases[] = {
        {R"({"name":"R","components":[{"type":"Reader","note":"notes/ok.txt"}]})", "loaded"},
        {R"({"name":"R","components":[{"type":"Reader","note":"../secret.txt"}]})", refused},
        {R"({"name":"R","components":[{"type":"Reader","note":"notes/../../secret.txt"}]})", refused},
        {R"({"name":"R","components":[{"type":"Reader","note":")" + outside + R"("}]})", refused},
        {R"({"template":"Fine"})", "loaded"},
        {R"({"template":"../../Evil"})", refused},
        {R"({"name":"P","components":[{"type":"Picker","spawn":"../../Evil"}]})", refused},
    };
    for (auto& c : cases)
        EXPECT_NE(loadText(c.objects).find(c.expect), std::string::npos) << c.objects << " -> " << loadText(c.objects);
    std::string err;
    // A direct load applies the same rule but reports through err and a null result instead of
    // throwing.
    EXPECT_EQ(Resources::load<Note>("../secret.txt", &err), nullptr);
    EXPECT_NE(err.find(refused), std::string::npos);
    EXPECT_EQ(Resources::load<Note>("notes/ok.txt")->text, "inside");

    std::string list = test::writeFile(inner, "build.json", R"({"scenes":[{"name":"Evil","file":"../../scene.json"}]})");
    EXPECT_THROW(engine->loadBuildList(list), DataError);
    // A list read from a file is refused while it is read. One set from code is accepted, and the
    // bad name is refused when its scene is loaded.
    engine->setBuildList({{"Evil", "../../scene.json"}});
    EXPECT_THROW(engine->loadSceneNow("Evil"), DataError);
}
