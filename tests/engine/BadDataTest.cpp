// Hostile and damaged data: every case is refused with one message naming the file (or, where the data
// is legal but extreme, runs on), never a crash, a hang or undefined behaviour.
#include "Fixture.h"

#include "engine/JsonFile.h"
#include "engine/Log.h"
#include "engine/Runner.h"
#include "engine/Settings.h"
#include "engine/io/ScriptedInput.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"

#include <atomic>
#include <csignal>
#include <sys/mman.h>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

using namespace eng;

namespace {

// Nesting is built in a loop, so the depth is bound only by memory: nested(2, "[", "1", "]") gives
// [[1]]. Open and close need not mirror each other, so the caller must pass a pair that balances.
std::string nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string s;
    // The whole size is reserved at once because one caller asks for a million levels: with five
    // characters to open and one to close that is 6,000,001 bytes.
    s.reserve(depth * (open.size() + close.size()) + inner.size());
    for (int i = 0; i < depth; ++i)
        s += open;
    s += inner;
    for (int i = 0; i < depth; ++i)
        s += close;
    return s;
}

// n plain children inside each other.
std::string plainChain(int n) {
    // Each child costs two levels of JSON, its object and its "children" list, on top of two for
    // the scene and one for the leaf. So n = 17 gives 37 levels, and n = 70 gives 143, past the
    // bound of 128 that the loader's message states.
    return R"({"name":"x","objects":[)" + nested(n, R"({"name":"C","children":[)", R"({"name":"Leaf"})", "]}") + "]}";
}

std::string objects(const std::string& body) { return R"({"name":"x","objects":[)" + body + "]}"; }

// Set once the child is inside its endless frame, so the test signals it only then.
std::atomic<bool>* spinning = nullptr;
// The flag is stored before the loop is entered, so whoever sees it true knows that this update
// will not return by itself. The pointer stays null unless a test sets it.
struct Spin : Component {
    void update() override {
        if (spinning) spinning->store(true);
        for (;;)
            ; // a frame that never ends
    }
};

} // namespace
// Registration lets the scene text of the endless-frame test name this component by "type".
QUIVER_COMPONENT(Spin)

struct BadData : test::EngineFixture {
    // Loads the scene text from scenes/<file>; returns the error message ("" when it loaded).
    std::string loadError(const std::string& json, const std::string& file = "bad") {
        // Calls that keep the default file name write the same scenes/bad.json, which is why the
        // patterns below can name bad.json.
        std::string path = scene(file, json);
        try {
            // Only DataError becomes a message. An exception of another type leaves this helper
            // and fails the test, so a refusal of the wrong kind cannot pass for a proper one.
            engine->loadSceneNow(path);
        } catch (const DataError& e) {
            return e.what();
        }
        return "";
    }
};

// Each case goes through loadError on the same engine, so a refused scene must also leave the
// engine able to load the next one. The last case checks this, since it has to load after all the
// refusals before it.
TEST_F(BadData, SceneAndTemplateFilesAreRefusedNamingTheFile) {
    const std::string longName(300, 'n');
    // Self holds a child made from Self, so expanding it has no natural end. It must stop at the
    // bound on template depth, unlike the M templates below, which do end but grow too large.
    prefab("Self", R"({"template":"Good","children":[{"template":"Self"}]})");
    prefab("Good", R"({"name":"Good"})");
    prefab("NumKids", R"({"name":"K","children":[{"name":7},{"name":"A"}]})");
    prefab("Parts", R"({"name":"Parts","components":[{"type":5}]})");
    // Ten copies of the one below, twelve deep: far too many objects to build.
    for (int i = 0; i < 12; ++i) {
        // Every template from M0 to M11 lists ten children of the next one, so M0 would unfold
        // into 10^12 leaves from a few short files. The case on M0 expects the bound on the number
        // of objects to stop it, not the one on depth.
        std::string kids;
        for (int k = 0; k < 10; ++k)
            kids += std::string(k ? "," : "") + R"({"template":"M)" + std::to_string(i + 1) + R"("})";
        prefab("M" + std::to_string(i), R"({"name":"M","children":[)" + kids + "]}");
    }
    prefab("M12", R"({"name":"Leaf"})");

    struct Case {
        const char* what;
        std::string json;
        const char* expect; // regex on the message
    };
    // The numbers sit just past different limits. 1e400 does not fit a double and fails in the
    // parser, while 1e39 parses but is beyond a float (about 3.4e38). 429496729620 is 100 * 2^32 +
    // 20, so cutting it to 32 bits would quietly give 20; only a range check before the conversion
    // catches it. The 60 nested instances take 2 + 2 * 60 + 1 = 123 levels, still under 128.
    const Case cases[] = {
        // overflowed numbers
        {"1e400", objects(R"({"name":"A","position":[1e400,0]})"), R"(bad\.json: bad value: .*out_of_range)"},
        {"position beyond a float", objects(R"({"name":"A","position":[1e39,0]})"),
         R"(bad\.json: object "A": field "position": number out of range)"},
        {"position outside the world", objects(R"({"name":"A","position":[0,2e6]})"),
         R"(object "A": "position" is outside the world)"},
        {"huge scale", objects(R"({"name":"A","scale":[1e30,1]})"), R"(object "A": "scale" is beyond)"},
        {"int beyond 32 bits",
         objects(R"({"name":"A","components":[{"type":"SpriteRenderer","sortingOrder":429496729620}]})"),
         R"(field "sortingOrder": integer out of range)"},
        {"int just past the top",
         objects(R"({"name":"A","components":[{"type":"SpriteRenderer","sortingOrder":2147483648}]})"),
         R"(field "sortingOrder": integer out of range)"},
        {"enum beyond 32 bits",
         objects(R"({"name":"A","components":[{"type":"SpriteRenderer","drawMode":99999999999}]})"),
         R"(field "drawMode": )"},
        {"buildIndex beyond 32 bits", R"({"name":"x","buildIndex":99999999999,"objects":[]})",
         R"(bad\.json: field "buildIndex": integer out of range)"},
        // sizes of allocations (found by fuzzing: a burst of millions of particles)
        {"particle count", objects(R"({"name":"A","components":[{"type":"ParticleBurst","count":2888660}]})"),
         R"(component ParticleBurst: field "count": number out of range \(0 to 10000\))"},
        // physics limits
        {"negative linear drag",
         objects(R"({"name":"A","components":[{"type":"Rigidbody2D","linearDrag":-1}]})"),
         R"(component Rigidbody2D: field "linearDrag": number out of range \(0 to )"},
        {"negative angular drag",
         objects(R"({"name":"A","components":[{"type":"Rigidbody2D","angularDrag":-0.5}]})"),
         R"(field "angularDrag": number out of range)"},
        {"negative density",
         objects(R"({"name":"A","components":[{"type":"CircleCollider2D","density":-2}]})"),
         R"(field "density": number out of range)"},
        // wrong types where a text is expected
        {"scene name a number", R"({"name":5,"objects":[]})", R"(bad\.json: field "name": a scene name is a text)"},
        {"override past a child whose name is a number",
         objects(R"({"template":"NumKids","overrides":{"A":{"active":false}}})"),
         R"(prefabs/NumKids\.json: .*an object node needs a "name" text)"},
        {"override component type a number",
         objects(R"({"template":"Parts","components":[{"type":"SpriteRenderer"}]})"),
         R"(prefabs/Parts\.json: a component needs a "type" text|a component needs a "type" text)"},
        {"override component type given as a number", objects(R"({"template":"Good","components":[{"type":3}]})"),
         R"(bad\.json: .*a component needs a "type" text)"},
        // long names
        {"long sprite name",
         objects(R"({"name":"A","components":[{"type":"SpriteRenderer","sprite":")" + longName + R"("}]})"),
         R"(field "sprite": missing sprite "n{300}")"},
        {"long sound name",
         objects(R"({"name":"A","components":[{"type":"AudioSource","clip":")" + longName + R"("}]})"),
         R"(field "clip": missing )"},
        {"long template name", objects(R"({"template":")" + longName + R"("})"), R"(missing template "n{300}")"},
        // deep nesting
        {"deep list in a field",
         objects(R"({"name":"A","components":[{"type":"SpriteRenderer","size":)" + nested(100000, "[", "1", "]") +
                 "}]}"),
         R"(bad\.json: nests lists and objects deeper than 128 levels)"},
        {"20000 nested instances",
         objects(nested(20000, R"({"template":"Good","children":[)", R"({"name":"L"})", "]}")),
         R"(bad\.json: nests lists and objects deeper)"},
        {"template whose child instantiates itself", objects(R"({"template":"Self"})"),
         R"(templates nest too deep)"},
        {"templates that multiply", objects(R"({"template":"M0"})"), R"(more than 100000 objects)"},
        {"wide instance nesting in one file",
         objects(nested(60, R"({"template":"Good","children":[)", R"({"name":"L"})", "]}")) , ""},
    };
    for (const Case& c : cases) {
        std::string msg = loadError(c.json);
        // An empty pattern means that the scene must load. It needs its own branch because an
        // empty regex matches every message, so the search below would pass for a refused scene as
        // well.
        if (!*c.expect) {
            EXPECT_EQ(msg, "") << c.what;
            continue;
        }
        EXPECT_TRUE(std::regex_search(msg, std::regex(c.expect))) << c.what << ": " << msg.substr(0, 300);
        // The bound leaves room for a quoted name of 300 characters but not for a dump of the
        // offending data, such as the list nested 100000 deep.
        EXPECT_LT(msg.size(), 1200u) << c.what << ": the message quotes too much";
    }
}

TEST_F(BadData, LegalButExtremeDataRunsOn) {
    // Seventeen plain children inside each other are no template nesting.
    EXPECT_EQ(loadError(plainChain(17)), "");
    // The path has one C for each of the 17 levels. Finding the leaf shows that the chain was
    // built to its end, not cut short without a message.
    EXPECT_NE(engine->activeScene().find("C/C/C/C/C/C/C/C/C/C/C/C/C/C/C/C/C/Leaf"), nullptr);
    // Past the object depth bound the message says so.
    EXPECT_NE(loadError(plainChain(70)).find("nests lists and objects deeper"), std::string::npos);

    // A non-UTF-8 file name without a "name": the scene runs and reports under the file's stem.
    std::string odd = scene(std::string("caf\xe9"), R"({"objects":[{"name":"A"}]})");
    // The byte 0xE9 opens a three-byte sequence in UTF-8, so a name that ends in it is not valid
    // text. The load is called directly, and an exception here fails the test.
    engine->loadSceneNow(odd);
    EXPECT_EQ(engine->activeScene().name(), std::string("caf\xe9"));
    // By default dump throws on text that is not UTF-8. The replace handler puts U+FFFD in place
    // of the bad byte, so the result can be written although it may carry the scene's name.
    EXPECT_NO_THROW(engine->result().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));

    // Integers at the very ends of their range load.
    EXPECT_EQ(loadError(objects(
                  R"({"name":"A","components":[{"type":"SpriteRenderer","sortingOrder":-2147483648}]})")),
              "");
    // 2147483647 is the largest 32-bit int; the table above has 2147483648 refused, so the two
    // cases fix the limit from both sides.
    EXPECT_EQ(loadError(objects(
                  R"({"name":"A","components":[{"type":"SpriteRenderer","sortingOrder":2147483647}]})")),
              "");
}

TEST_F(BadData, FoldersAndUnreadableFilesAreRefusedNamingThem) {
    // On Linux a folder can be opened for reading and only the read fails, so a test of the open
    // alone would not notice it. The scene is loaded directly because loadError would try to write
    // a file at this path.
    std::filesystem::create_directories(assets + "/scenes/Folder.json");
    try {
        engine->loadSceneNow(assets + "/scenes/Folder.json");
        ADD_FAILURE() << "a folder loaded";
    } catch (const DataError& e) {
        EXPECT_TRUE(std::regex_search(e.what(), std::regex(R"(scenes/Folder\.json: is a folder)"))) << e.what();
    }
    std::filesystem::create_directories(assets + "/prefabs/Dir.json");
    // The folder is reached through a template here, and the message must name the prefab's path,
    // not just the scene that asked for it.
    EXPECT_NE(loadError(objects(R"({"template":"Dir"})")).find("prefabs/Dir.json: is a folder"), std::string::npos);
    // The build list itself is valid JSON and only the type of "file" is wrong, so the refusal has
    // to come from the check of the entry, not from the parser.
    std::string bl = test::writeFile(assets, "build.json", R"({"scenes":[{"name":"A","file":7}]})");
    try {
        engine->loadBuildList(bl);
        ADD_FAILURE() << "a numeric file name loaded";
    } catch (const DataError& e) {
        EXPECT_TRUE(std::regex_search(e.what(), std::regex(R"(build\.json: a scene entry's "file" is a file name)")))
            << e.what();
    }
}

TEST(BadInput, ScriptedInputIsBounded) {
    struct Case {
        const char* json;
        const char* expect;
    };
    // These values all parse as doubles, so each refusal comes from fromJson itself. Events are
    // counted from 1 in the messages. 1e39 and 1e30 are refused as coordinates, and "pad" together
    // with "key" breaks the rule of one action per event.
    const Case cases[] = {
        {R"([{"t":0,"drag":{"from":[0,0],"to":[1,1],"duration":1e7}}])", R"(event 1: "duration" must be from 0)"},
        {R"([{"t":1e300,"key":"Escape"}])", R"(event 1: needs a time "t" from 0 to 86400)"},
        {R"([{"t":1,"key":"Escape","hold":-1}])", R"(event 1: "hold" must be from 0)"},
        {R"([{"t":1,"pointer":"down","world":[1e39,0]}])", R"(event 1: "world" must be \[x, y\])"},
        {R"([{"t":1,"drag":{"from":[0,0],"to":[1e30,1],"duration":0.2}}])", R"(event 1: "to" must be \[x, y\])"},
        {R"([{"t":1,"axis":"leftx","value":2}])", R"(event 1: "axis" needs a "value" from -1 to 1)"},
        {R"([{"t":1,"pad":"","hold":0.1}])", R"(event 1: "pad" must be a button name)"},
        {R"([{"t":1,"pad":"a","key":"A"}])", R"(event 1: needs exactly one of)"},
        {R"([{"t":1,"wheel":1e9}])", R"(event 1: "wheel" is a step count)"},
    };
    for (const Case& c : cases) {
        try {
            ScriptedInput::fromJson(nlohmann::json::parse(c.json), "in.json");
            ADD_FAILURE() << c.json << ": accepted";
        } catch (const DataError& e) {
            // The anchor requires the message to begin with the name passed to fromJson. No file
            // is read here: "in.json" serves only as the label.
            EXPECT_TRUE(std::regex_search(e.what(), std::regex(std::string("^in\\.json: ") + c.expect)))
                << e.what();
        }
    }
    // An hour-long drag is legal: one step a frame.
    auto s = ScriptedInput::fromJson(
        nlohmann::json::parse(R"([{"t":0,"drag":{"from":[0,0],"to":[1,1],"duration":3600}}])"), "in.json");
    // At 60 steps a second an hour gives 216000 steps, and two more are expected; the tolerance of
    // 3 allows for rounding of the frame count. The refused duration of 1e7 seconds would come to
    // 600 million steps at the same rate.
    EXPECT_NEAR(static_cast<double>(s.steps().size()), 3600 * 60 + 2, 3);
}

TEST(BadInput, SettingsNestingIsBounded) {
    std::string dir = test::tempDir();
    // A parser or merge that called itself once per level would run out of stack at this depth, so
    // the nesting has to be refused before such a walk begins.
    std::string deep = test::writeFile(dir, "deep.json", nested(1000000, R"({"a":)", "1", "}"));
    auto& s = Settings::get();
    try {
        s.mergeFile(deep);
        ADD_FAILURE() << "a million-deep object merged";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(std::regex_search(e.what(), std::regex(R"(^settings: bad JSON in .*deep\.json: nests)")))
            << std::string(e.what()).substr(0, 200);
    }
    std::filesystem::create_directories(dir + "/folder.json");
    EXPECT_THROW(s.mergeFile(dir + "/folder.json"), std::runtime_error);
    std::string big = test::writeFile(dir, "big.json", R"({"n":1e400})");
    // The JSON library's own exceptions derive from std::exception, not from std::runtime_error.
    // This passes only if mergeFile turns the parser's range error into its own kind.
    EXPECT_THROW(s.mergeFile(big), std::runtime_error);
    std::filesystem::remove_all(dir);
}

TEST(BadInput, SpriteSidecarsAreRangeChecked) {
    // Only the size is filled in, which is enough for these checks: no image is loaded.
    auto texture = std::make_shared<Texture>();
    texture->width = 64;
    texture->height = 32;
    struct Case {
        const char* json;
        const char* expect;
    };
    const Case cases[] = {
        {R"({"pixelsPerUnit":1e38})", R"("pixelsPerUnit" must be a number from)"},
        {R"({"pixelsPerUnit":0})", R"("pixelsPerUnit" must be)"},
        {R"({"border":[2147483648,0,0,0]})", R"("border" must be a number from 0)"},
        {R"({"border":[1,2,3]})", R"("border" is \[left, bottom, right, top\])"},
        {R"({"pivot":["a",0]})", R"("pivot" must be a number)"},
    };
    for (const Case& c : cases) {
        // Every case gets a new sprite because readSidecar writes into the one it is given, and a
        // field set before a refusal must not reach the next case.
        auto s = Sprite::fromTexture(texture);
        try {
            readSidecar(nlohmann::json::parse(c.json), *s);
            ADD_FAILURE() << c.json << ": accepted";
        } catch (const DataError& e) {
            EXPECT_TRUE(std::regex_search(e.what(), std::regex(c.expect))) << e.what();
        }
    }
    // Tiling an area far larger than a tile, or far from the origin, ends (and draws at most 64 x 64).
    auto s = Sprite::fromTexture(texture, 1);
    GeometryBatch batch;
    // The transform puts the origin at (640, 360), scales by 40 and turns y over.
    Affine m = Affine::trs({640, 360}, 0, {40, -40});
    batch.begin(nullptr);
    // Returning at all is the test here, so nothing is asked of the batch. Between 2^24 and 2^25
    // neighbouring floats are 2 apart, so 3e7f + 1 is still 3e7f; a loop that advances a float
    // position by a small tile would never reach its end, and at 1e30 even less so.
    SpriteRenderer::emit(batch, m, *s, SpriteDrawMode::Tiled, {1e30f, 1e30f}, {0, 0}, {1, 1}, {255, 255, 255, 255});
    for (Vec2 size : {Vec2{3e7f, 2}, Vec2{64, 32}}) {
        batch.begin(nullptr);
        SpriteRenderer::emit(batch, m, *s, SpriteDrawMode::Tiled, size, {0, 0}, {1, 1}, {255, 255, 255, 255});
        // A cap on the tiles must not turn into drawing nothing, so both the very wide strip and
        // the ordinary size have to leave geometry behind.
        EXPECT_FALSE(batch.empty());
    }
    batch.begin(nullptr);
    // The area is small this time and the large number is passed apart from the size, so a limit
    // on the size alone would not cover this call.
    SpriteRenderer::emit(batch, m, *s, SpriteDrawMode::Tiled, {4, 4}, {3e7f, 0}, {1, 1}, {255, 255, 255, 255});
    EXPECT_FALSE(batch.empty());
}

TEST_F(BadData, SpriteFileErrorsNameTheFile) {
    test::writeFile(assets, "sprites/Broken.png", "not a png");
    std::string msg = loadError(objects(R"({"name":"A","components":[{"type":"SpriteRenderer","sprite":"Broken"}]})"));
    EXPECT_NE(msg.find("sprites/Broken.png: "), std::string::npos) << msg;
    // A real image is copied so that decoding succeeds and the refusal can only come from the
    // sidecar beside it. copy_file does not create folders; sprites/ exists because Broken.png was
    // written there first.
    std::filesystem::copy_file(std::string(QUIVER_SOURCE_DIR) + "/assets/sprites/Level/ball.png",
                               assets + "/sprites/Ball.png");
    test::writeFile(assets, "sprites/Ball.json", R"({"pixelsPerUnit":1e38})");
    msg = loadError(objects(R"({"name":"A","components":[{"type":"SpriteRenderer","sprite":"Ball"}]})"));
    EXPECT_NE(msg.find("sprites/Ball.json: \"pixelsPerUnit\" must be"), std::string::npos) << msg;
}

namespace {
struct RunOutput {
    int status;
    std::string out;
};
// The command goes through a shell, so env and args are split and expanded there, and a caller
// must quote a path that needs it. Error output is joined to standard output so that a pattern
// finds the message on either stream.
RunOutput runQuiver(const std::string& env, const std::string& args) {
    std::string cmd = env + " " + QUIVER_EXE + " --headless " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    RunOutput r{-1, {}};
    char buf[4096];
    // The pipe is read to its end before pclose waits for the process; otherwise a run with much
    // output could block on a full pipe.
    while (size_t n = fread(buf, 1, sizeof buf, p))
        r.out.append(buf, n);
    int st = pclose(p);
    // A death by signal is given the shell's own form, 128 plus the signal number. A segmentation
    // fault (11) thus reads 139 and cannot be mistaken for the status 2 of a refusal.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}
} // namespace

TEST(BadRun, HeadlessRunsRefuseBadDataWithStatus2NamingTheFile) {
    std::string dir = test::tempDir();
    // The leading space matters, as this is appended straight after other arguments. It keeps the
    // data folder of the runs inside the temporary folder.
    std::string data = " --data-dir " + dir + "/data";
    // A private assets folder for build-list cases.
    std::string assets = dir + "/assets";
    test::writeFile(assets, "settings.json", "{}");
    test::writeFile(assets, "scenes/Tiny.json", R"({"name":"Tiny","objects":[{"name":"A"}]})");
    std::string good = assets + "/scenes/Tiny.json";
    std::filesystem::create_directories(dir + "/folder.json");
    std::string bigScript = test::writeFile(dir, "in.json", R"([{"t":1e400,"key":"Escape"}])");
    std::string longDrag =
        test::writeFile(dir, "drag.json", R"([{"t":0,"drag":{"from":[0,0],"to":[1,1],"duration":1e7}}])");
    struct Case {
        const char* what;
        std::string buildList; // "" leaves the build list out (a missing file)
        std::string args;
        std::string expect; // regex on the output
    };
    // Beyond the damaged JSON, two cases test the command line: 99999999999999999999 is more than
    // 2^64 (about 1.8e19), and a file name of 305 characters is longer than the 255 bytes common
    // file systems accept.
    const Case cases[] = {
        {"folder as --scene", R"(["Tiny"])", "--scene " + dir + "/folder.json", "folder\\.json: is a folder"},
        {"folder as --input", R"(["Tiny"])", "--scene Tiny --input " + dir + "/folder.json",
         "folder\\.json: is a folder"},
        {"1e400 in a script", R"(["Tiny"])", "--scene Tiny --input " + bigScript, "in\\.json: bad value"},
        {"a drag of 1e7 seconds", R"(["Tiny"])", "--scene Tiny --input " + longDrag,
         "drag\\.json: event 1: \"duration\""},
        {"scene position past 2^64", R"(["Tiny"])", "--scene 99999999999999999999",
         "--scene 99999999999999999999: no scene at that position"},
        {"long scene file name", R"(["Tiny"])", "--scene " + std::string(300, 'n') + ".json",
         "n{300}\\.json: cannot open the file"},
        {"empty build list", R"([])", "", "build\\.json: no scene to start"},
        {"build-list file a number", R"([{"name":"Tiny","file":5}])", "", "build\\.json: a scene entry's \"file\""},
        {"1e400 in the build list", R"([{"name":"Tiny","x":1e400}])", "", "build\\.json: bad value"},
        {"build-list file a folder", "folder", "", "build\\.json: is a folder"},
    };
    for (const Case& c : cases) {
        // The previous case may have left either a file or a folder under this name, and neither
        // can simply be replaced by the other, so the path is cleared first.
        std::filesystem::remove_all(assets + "/build.json");
        // The word "folder" is a marker and is not written as JSON: it makes build.json itself a
        // folder.
        if (c.buildList == "folder")
            std::filesystem::create_directories(assets + "/build.json");
        else
            test::writeFile(assets, "build.json", c.buildList);
        // The frame limit ends a run that wrongly accepts its data, so such a case shows up as a
        // wrong status and not as a test that hangs.
        RunOutput r = runQuiver("QUIVER_ASSETS=" + assets, c.args + " --frames 3" + data);
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.out;
        EXPECT_TRUE(std::regex_search(r.out, std::regex(c.expect))) << c.what << ": " << r.out;
        // The RESULT line belongs to a run that was played, so a refused one must not print it.
        EXPECT_EQ(r.out.find("RESULT"), std::string::npos) << c.what;
    }
    // Legal but odd: a scene file with a non-UTF-8 name and no "name" runs and reports.
    std::filesystem::remove_all(assets + "/build.json");
    test::writeFile(assets, "build.json", R"(["Tiny"])");
    std::string odd = test::writeFile(dir, std::string("caf\xe9.json"), R"({"objects":[{"name":"A"}]})");
    // The path is in single quotes so that the shell passes its bytes on unchanged.
    RunOutput r = runQuiver("QUIVER_ASSETS=" + assets, "--scene '" + odd + "' --frames 2" + data);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("RESULT {"), std::string::npos) << r.out;
    (void)good;
    std::filesystem::remove_all(dir);
}

TEST(BadRun, ASecondSignalEndsAFrameThatNeverEnds) {
    std::string dir = test::tempDir();
    std::string file = test::writeFile(dir, "spin.json", R"({"name":"Spin","objects":[{"name":"S","components":[{"type":"Spin"}]}]})");
    // Shared with the child, so the signals are sent only once its frame spins.
    void* shared = mmap(nullptr, sizeof(std::atomic<bool>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    // The flag is built before the fork so that both processes use the same object. An ordinary
    // global would be copied by the fork, and the parent would never see the child's store.
    auto* flag = new (shared) std::atomic<bool>(false);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Set in the child only; the parent's copy of the pointer stays null and it reads the flag
        // through its own variable.
        spinning = flag;
        std::string data = dir + "/data";
        const char* argv[] = {"quiver", "--headless", "--scene", file.c_str(), "--data-dir", data.c_str(), nullptr};
        eng::log::setStdout(false);
        // The count of 6 leaves out the closing null pointer. _exit ends the child without running
        // exit handlers or flushing the output buffers copied from the parent, and keeps it from
        // going on into the remaining tests.
        _exit(runMain(6, const_cast<char**>(argv)));
    }
    int status = 0;
    bool reaped = false;
    // Polls without blocking, so a child that never ends cannot hang the test. Once the child is
    // reaped no further waitpid is made, as its status can be collected only once.
    auto waitFor = [&](int tenths) {
        for (int i = 0; i < tenths && !reaped; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) reaped = true;
            else usleep(100 * 1000);
        }
    };
    for (int i = 0; i < 600 && !flag->load(); ++i) // up to a minute on a loaded machine
        usleep(100 * 1000);
    // This check does not end the test, so the code below still stops the child if the flag never
    // came.
    EXPECT_TRUE(flag->load()) << "the child never reached its endless frame";
    kill(pid, SIGTERM);
    // The pause also keeps the signals apart: ordinary signals do not queue, and a second SIGTERM
    // sent while the first is still pending would merge with it.
    waitFor(1);
    EXPECT_FALSE(reaped) << "the first signal only asks the frame loop to stop";
    kill(pid, SIGTERM);
    waitFor(100);
    munmap(shared, sizeof(std::atomic<bool>));
    if (!reaped) {
        // The child is killed and waited for before FAIL leaves the function, so that no process
        // is left spinning behind the test.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "a second SIGTERM did not end the process";
    }
    // The process must leave by an exit of its own, not die of the signal, and the exit status has
    // a meaning only in that case. SIGTERM is 15, so the expected status is 143.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    std::filesystem::remove_all(dir);
}
