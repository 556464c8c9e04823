/*
 * Checks how the engine's settings tree is loaded, merged, read through dotted paths and
 * overridden from the environment. The tests share the one object that Settings::get() returns, so
 * the fixture builds an engine per test to start from an empty tree. JSON goes in as literals, as
 * files in a test directory or through environment variables, and comes back out through the typed
 * getters or find. Two tests read the shipped settings file instead, checking its required values
 * and that its URLs stay on the local machine.
 */
#include "engine/Settings.h"
#include "engine/Engine.h"
#include "engine/Log.h"

#include "TestDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

using nlohmann::json;

const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const std::string kDigits = "0123456789";

bool onlyOf(const std::string& s, const std::string& allowed) {
    // An empty string is refused explicitly: find_first_not_of finds nothing wrong in it, so a
    // blank setting would otherwise pass.
    return !s.empty() && s.find_first_not_of(allowed) == std::string::npos;
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    // The stream closes when the function returns, so the text is on disk before a test loads the
    // file.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class SettingsTest : public testing::Test {
  protected:
    void SetUp() override { eng::log::setStdout(false); }
    void TearDown() override {
        // The environment belongs to the whole process, so a variable left set would leak into
        // later tests that call applyEnvironment.
        for (const char* name : setVars)
            unsetenv(name);
        eng::log::setStdout(true);
    }
    void setVar(const char* name, const char* value) {
        // The 1 overwrites an existing value. setenv copies the string, so callers may pass the
        // c_str() of a temporary path.
        setenv(name, value, 1);
        setVars.push_back(name);
    }
    TestDir dir;
    // Holds bare pointers, not copies, so names must outlive TearDown; the string literals used
    // here do.
    std::vector<const char*> setVars;
    eng::Engine engine; // its settings start empty
};

TEST_F(SettingsTest, ShippedFileHasTheRequiredSettings) {
    auto& s = eng::Settings::get();
    s.loadFile(QUIVER_SOURCE_DIR "/assets/settings.json");
    EXPECT_EQ(s.getString("applicationId"), "com.quiver.archery");
    EXPECT_EQ(s.getString("scoreService.baseUrl"), "http://127.0.0.1:8765"); // joined with "/api/..."
    EXPECT_EQ(s.getString("scoreService.probeUrl"), "http://127.0.0.1:8765/health");
    EXPECT_EQ(s.getString("storeLinks.developerPage"), "http://127.0.0.1:8765/developer");
    // The default of -1 differs from each expected number, so a missing key fails instead of
    // passing by chance.
    EXPECT_DOUBLE_EQ(s.getDouble("ads.fill", -1), 1.0);
    EXPECT_DOUBLE_EQ(s.getDouble("ads.latencySeconds", -1), 0.5);
    EXPECT_DOUBLE_EQ(s.getDouble("ads.showSeconds", -1), 3.0);
    // Sizes the cipher format fixes.
    std::string pass = s.getString("cipher.passPhrase");
    EXPECT_EQ(pass.size(), 6u);
    EXPECT_TRUE(onlyOf(pass, kLetters + kDigits));
    EXPECT_EQ(s.getString("cipher.salt").size(), 13u);
    EXPECT_EQ(s.getString("cipher.hashKey").size(), 11u);
    std::string marker = s.getString("cipher.hashMarker");
    EXPECT_EQ(marker.size(), 7u);
    EXPECT_TRUE(onlyOf(marker, kLetters));
    std::string hashKey = s.getString("cipher.hashKey");
    // Printable ASCII only, space to tilde. A byte of 0x80 or more fails whether char is signed or
    // not: it is either negative or above the upper bound.
    for (char c : hashKey)
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << hashKey;
}

TEST_F(SettingsTest, ShippedFileNamesOnlyLoopbackAddresses) {
    auto& s = eng::Settings::get();
    s.loadFile(QUIVER_SOURCE_DIR "/assets/settings.json");
    int urls = 0;
    // A std::function rather than auto, because the lambda has to call itself by name to go down
    // into nested objects and arrays.
    std::function<void(const json&)> walk = [&](const json& j) {
        if (j.is_structured()) {
            for (const auto& v : j)
                walk(v);
        } else if (j.is_string()) {
            std::string text = j.get<std::string>();
            auto scheme = text.find("://");
            if (scheme == std::string::npos) return;
            ++urls;
            std::string host = text.substr(scheme + 3, text.find_first_of(":/?#", scheme + 3) - scheme - 3);
            EXPECT_TRUE(host == "127.0.0.1" || host == "localhost") << text;
        }
    };
    walk(s.root());
    // Guards against a walk that finds no URLs and so checks nothing.
    EXPECT_GE(urls, 3);
}

TEST_F(SettingsTest, GettersGiveDefaultsForMissingOrOtherTypes) {
    auto& s = eng::Settings::get();
    s.mergeJson(
        json::parse(R"({"a":{"n":5,"f":2.75,"s":"text","b":true,"list":[10,"x"],"big":3000000000}})"));
    EXPECT_EQ(s.getInt("a.n", -1), 5);
    // A fraction is cut, not rounded: 2.75 gives 2.
    EXPECT_EQ(s.getInt("a.f", -1), 2);
    EXPECT_EQ(s.getInt("a.s", -1), -1);
    // 3000000000 is above the 32-bit limit of 2147483647, so the default comes back rather than a
    // wrapped number.
    EXPECT_EQ(s.getInt("a.big", -1), -1);
    EXPECT_DOUBLE_EQ(s.getDouble("a.f", 0), 2.75);
    EXPECT_DOUBLE_EQ(s.getDouble("a.n", 0), 5.0);
    EXPECT_EQ(s.getString("a.s"), "text");
    // Numbers and booleans are readable as text, but an object is not and yields the default.
    EXPECT_EQ(s.getString("a.n"), "5");
    EXPECT_EQ(s.getString("a.b"), "true");
    EXPECT_EQ(s.getString("a", "def"), "def");
    EXPECT_TRUE(s.getBool("a.b", false));
    EXPECT_FALSE(s.getBool("a.n", false));
    // A numeric path segment indexes an array; an index past its end finds nothing.
    EXPECT_EQ(s.getInt("a.list.0", 0), 10);
    EXPECT_EQ(s.getString("a.list.1"), "x");
    EXPECT_EQ(s.find("a.list.2"), nullptr);
    EXPECT_EQ(s.find("a.n.deeper"), nullptr);
    EXPECT_EQ(s.find("missing.path"), nullptr);
    EXPECT_EQ(s.getString("missing", "fallback"), "fallback");
    // The empty path names the root itself.
    ASSERT_NE(s.find(""), nullptr);
    EXPECT_TRUE(s.find("")->is_object());
}

TEST_F(SettingsTest, MergeDeepMergesObjectsAndReplacesOtherValues) {
    auto& s = eng::Settings::get();
    s.mergeJson(json::parse(R"({"ads":{"fill":1.0,"latencySeconds":0.5,"ids":{"inter":"a","banner":"b"}},
                                 "list":[1,2,3],"name":"x","obj":{"k":1}})"));
    s.mergeJson(json::parse(R"({"ads":{"fill":0.0,"ids":{"inter":"c"}},"list":[9],"name":{"now":"object"},
                                 "obj":7})"));
    EXPECT_DOUBLE_EQ(s.getDouble("ads.fill", -1), 0.0);
    EXPECT_DOUBLE_EQ(s.getDouble("ads.latencySeconds", -1), 0.5);
    EXPECT_EQ(s.getString("ads.ids.inter"), "c");
    EXPECT_EQ(s.getString("ads.ids.banner"), "b");
    // Arrays are replaced whole, not element by element: [1,2,3] merged with [9] is [9], not
    // [9,2,3].
    EXPECT_EQ(*s.find("list"), json::parse("[9]"));
    EXPECT_EQ(s.getString("name.now"), "object");
    EXPECT_EQ(s.getInt("obj", 0), 7);
    // The root has to stay an object, so merging an array at the top is refused.
    EXPECT_THROW(s.mergeJson(json::array()), std::runtime_error);
}

TEST_F(SettingsTest, LoadFileReplacesAndMergeFileOverrides) {
    writeText(dir / "base.json", R"({"a":1,"b":{"c":2,"d":3}})");
    writeText(dir / "over.json", R"({"b":{"d":30},"e":"new"})");
    auto& s = eng::Settings::get();
    // Set before loading to show that loadFile discards the earlier tree, whereas mergeFile keeps
    // what it does not name.
    s.mergeJson(json::parse(R"({"stale":true})"));
    s.loadFile((dir / "base.json").string());
    EXPECT_EQ(s.find("stale"), nullptr);
    s.mergeFile((dir / "over.json").string());
    EXPECT_EQ(s.getInt("a", 0), 1);
    EXPECT_EQ(s.getInt("b.c", 0), 2);
    EXPECT_EQ(s.getInt("b.d", 0), 30);
    EXPECT_EQ(s.getString("e"), "new");
}

TEST_F(SettingsTest, BadJsonNamesTheFileAndTheParserMessage) {
    std::string path = (dir / "broken-settings.json").string();
    writeText(path, "{ \"a\": 1, ");
    try {
        eng::Settings::get().loadFile(path);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        std::string what = e.what();
        EXPECT_NE(what.find(path), std::string::npos) << what;
        EXPECT_NE(what.find("parse error"), std::string::npos) << what;
    }
    EXPECT_THROW(eng::Settings::get().mergeFile(path), std::runtime_error);

    // Valid JSON, yet refused because its root is not an object.
    writeText(dir / "array.json", "[1,2]");
    EXPECT_THROW(eng::Settings::get().loadFile((dir / "array.json").string()), std::runtime_error);
    try {
        eng::Settings::get().loadFile((dir / "absent.json").string());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("absent.json"), std::string::npos);
    }
}

TEST_F(SettingsTest, EnvironmentOverridesFileThenVariables) {
    auto& s = eng::Settings::get();
    s.mergeJson(json::parse(R"({"scoreService":{"baseUrl":"http://127.0.0.1:8765/","probeUrl":"p"},
                                 "ads":{"fill":1.0}})"));
    writeText(dir / "env.json", R"({"scoreService":{"probeUrl":"http://127.0.0.1:1/health"},"fromFile":1})");
    setVar("QUIVER_SETTINGS", (dir / "env.json").c_str());
    // A double underscore separates path segments, so this sets scoreService.baseUrl; a single
    // one, as in plain_name, stays part of the key.
    setVar("QUIVER_SETTING_scoreService__baseUrl", "http://127.0.0.1:9999/");
    setVar("QUIVER_SETTING_ads__fill", "0.25");
    setVar("QUIVER_SETTING_openLinks", "false");
    setVar("QUIVER_SETTING_ads__unitId", "12345");
    // Values that parse as JSON keep their type, such as 0.25 or false; text that does not parse
    // is stored as a string.
    setVar("QUIVER_SETTING_plain_name", "not json at all");
    setVar("QUIVER_SETTING_new__deep__value", "{\"x\":[1,2]}");
    setVar("QUIVER_SETTING_fromFile", "2");
    s.applyEnvironment();

    EXPECT_EQ(s.getString("scoreService.baseUrl"), "http://127.0.0.1:9999/");
    EXPECT_EQ(s.getString("scoreService.probeUrl"), "http://127.0.0.1:1/health");
    EXPECT_DOUBLE_EQ(s.getDouble("ads.fill", -1), 0.25);
    EXPECT_FALSE(s.getBool("openLinks", true));
    EXPECT_EQ(s.getString("ads.unitId"), "12345");
    EXPECT_EQ(s.getInt("ads.unitId", 0), 12345);
    EXPECT_EQ(s.getString("plain_name"), "not json at all");
    EXPECT_EQ(s.getInt("new.deep.value.x.1", 0), 2);
    EXPECT_EQ(s.getInt("fromFile", 0), 2); // variables win over the file
}

TEST_F(SettingsTest, EnvironmentFileWithBadJsonThrows) {
    writeText(dir / "bad.json", "{nope");
    setVar("QUIVER_SETTINGS", (dir / "bad.json").c_str());
    EXPECT_THROW(eng::Settings::get().applyEnvironment(), std::runtime_error);
}

TEST_F(SettingsTest, EnvironmentOverrideValuesAreNotLogged) {
    std::vector<std::string> lines;
    // The sink writes into a local vector by reference, so it is removed before that vector goes
    // away.
    int id = eng::log::addSink([&](eng::log::Level, std::string_view l) { lines.emplace_back(l); });
    setVar("QUIVER_SETTING_cipher__passPhrase", "Sekret");
    eng::Settings::get().applyEnvironment();
    eng::log::removeSink(id);
    // Shows that the override took effect; otherwise its absence from the log would prove nothing.
    EXPECT_EQ(eng::Settings::get().getString("cipher.passPhrase"), "Sekret");
    for (const auto& l : lines)
        EXPECT_EQ(l.find("Sekret"), std::string::npos) << l;
}

} // namespace
