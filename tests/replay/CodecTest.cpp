// The replay's reader and writer, the build id and the level-data hash.
#include "Support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {

namespace fs = std::filesystem;

// Hashes with OpenSSL directly, apart from the replay code, so the ids checked against it below
// are not compared with themselves. The result is lowercase hex, two digits a byte: 32 bytes give
// 64 characters.
std::string sha256(const std::string& s) {
    unsigned char d[32];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_sha256(), nullptr);
    std::string out;
    // Two hex digits and the terminating zero that snprintf writes.
    char buf[3];
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", d[i]);
        out += buf;
    }
    return out;
}

// A replay that parse accepts and that fills the optional fields too. The refusal cases below each
// spoil one piece of it, so it must stay valid: if it were refused itself, those cases could pass
// for the wrong reason.
replay::Replay sample() {
    replay::Replay r;
    r.build = replay::thisBuild();
    // Has to be the id of the build set just above, since parse refuses a buildId that does not
    // match the build's fields.
    r.buildId = r.build.id();
    r.scene = "Level1";
    // Has the length of a real hash, 64 characters. Parsing does not compare it with any level's
    // data.
    r.levelHash = std::string(64, 'a');
    // The largest 64-bit unsigned value, 2^64 - 1. A seed passed through a signed integer or a
    // double on the way would come back changed.
    r.seed = 18446744073709551615ull;
    r.frames = 3;
    // One step for each of the 3 frames. The cases that erase or add a step rely on this count,
    // and those that set step 1 rely on there being a second one.
    r.frameTimes = {0.016, 0.02, 1e-6};
    r.input = nlohmann::json::array({{{"t", 0.016}, {"pointer", "down"}, {"screen", {10.5, 20}}}});
    r.claimed = {3, 1, 0, 2, 0};
    r.screenWidth = 1365;
    r.screenHeight = 768;
    return r;
}

TEST(Codec, WritesWhatItReadsBack) {
    replay::Replay r = sample();
    std::string body = replay::serialize(r);
    std::string error;
    auto back = replay::parse(body, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->seed, r.seed);
    EXPECT_EQ(back->frameTimes, r.frameTimes);
    EXPECT_EQ(back->input, r.input);
    EXPECT_EQ(back->claimed.bombsLeft, 2);
    EXPECT_EQ(back->screenWidth, 1365);
    // Writing the parsed replay again must give the same bytes, because the id is the digest of
    // the body: a reordered key or a differently printed number would give the same run another
    // id.
    EXPECT_EQ(replay::serialize(*back), body);
    EXPECT_EQ(replay::replayId(body), sha256(body));
    // Without frame times, and on the headless screen, the fields are left out.
    r.frameTimes.clear();
    r.screenWidth = 1280;
    r.screenHeight = 720;
    const nlohmann::json plain = nlohmann::json::parse(replay::serialize(r));
    EXPECT_FALSE(plain.contains("frameTimes"));
    EXPECT_FALSE(plain.contains("screen"));
}

TEST(Codec, RefusesWhatIsNotAReplay) {
    const std::string good = replay::serialize(sample());
    // One way to spoil the good replay. The edit works on parsed JSON, so the text handed to parse
    // is still well-formed and only its content is wrong.
    struct Bad {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        const char* says; // a piece of the error
    };
    const Bad cases[] = {
        {"format 2", [](auto& j) { j["format"] = 2; }, "format"},
        {"no build", [](auto& j) { j.erase("build"); }, "build"},
        {"build field a number", [](auto& j) { j["build"]["fp"] = 1; }, "fp"},
        {"build id of another build", [](auto& j) { j["buildId"] = std::string(64, '0'); }, "buildId"},
        {"scene a number", [](auto& j) { j["scene"] = 7; }, "scene"},
        {"no level hash", [](auto& j) { j.erase("levelHash"); }, "levelHash"},
        {"negative seed", [](auto& j) { j["seed"] = -1; }, "seed"},
        {"seed a text", [](auto& j) { j["seed"] = "1"; }, "seed"},
        {"no frames", [](auto& j) { j.erase("frames"); }, "frames"},
        {"zero frames", [](auto& j) { j["frames"] = 0; }, "frames"},
        {"negative frames", [](auto& j) { j["frames"] = -5; }, "frames"},
        {"huge frames", [](auto& j) { j["frames"] = 9007199254740993ll; }, "frames"},
        {"frames a fraction", [](auto& j) { j["frames"] = 2.5; }, "frames"},
        {"frame times too few", [](auto& j) { j["frameTimes"].erase(0); }, "frameTimes"},
        {"frame times too many", [](auto& j) { j["frameTimes"].push_back(0.01); }, "frameTimes"},
        {"frame time negative", [](auto& j) { j["frameTimes"][1] = -0.01; }, "frameTimes"},
        {"frame time zero", [](auto& j) { j["frameTimes"][1] = 0; }, "frameTimes"},
        {"frame time too long", [](auto& j) { j["frameTimes"][1] = 30; }, "frameTimes"},
        {"frame time a text", [](auto& j) { j["frameTimes"][1] = "0.1"; }, "frameTimes"},
        {"input an object", [](auto& j) { j["input"] = nlohmann::json::object(); }, "input"},
        {"event without time", [](auto& j) { j["input"][0].erase("t"); }, "time"},
        {"event of two kinds", [](auto& j) { j["input"][0]["key"] = "A"; }, "exactly one"},
        {"event point far away", [](auto& j) { j["input"][0]["screen"] = {1e9, 0}; }, "1e6"},
        {"event a number", [](auto& j) { j["input"][0] = 4; }, "object"},
        {"no claimed", [](auto& j) { j.erase("claimed"); }, "claimed"},
        {"four stars", [](auto& j) { j["claimed"]["stars"] = 4; }, "stars"},
        {"negative arrows", [](auto& j) { j["claimed"]["arrowsLeft"] = -1; }, "arrowsLeft"},
        {"unknown claimed field", [](auto& j) { j["claimed"]["score"] = 1; }, "score"},
        {"unknown field", [](auto& j) { j["file"] = "/etc/passwd"; }, "file"},
        {"screen of one side", [](auto& j) { j["screen"] = {800}; }, "screen"},
        {"screen of no pixels", [](auto& j) { j["screen"] = {0, 720}; }, "screen"},
        {"screen too large", [](auto& j) { j["screen"] = {1 << 20, 720}; }, "screen"},
    };
    // Each case parses the good text afresh, so edits never pile up. The error must also contain
    // the case's piece of text, which shows that the intended check refused it and not some other
    // one.
    for (const Bad& b : cases) {
        nlohmann::json j = nlohmann::json::parse(good);
        b.edit(j);
        std::string error;
        EXPECT_FALSE(replay::parse(j.dump(), error)) << b.name;
        EXPECT_NE(error.find(b.says), std::string::npos) << b.name << ": " << error;
    }
    // Texts that fail before any field can be looked at: nothing at all, JSON that is not an
    // object, a replay without its closing brace, and 100000 open brackets, which must end in an
    // error and not in an exhausted stack.
    for (std::string text : {std::string(""), std::string("[]"), std::string("null"), good.substr(0, good.size() - 1),
                             std::string(100000, '[')}) {
        std::string error;
        EXPECT_FALSE(replay::parse(text, error)) << text.substr(0, 40);
        EXPECT_FALSE(error.empty());
    }
}

TEST(BuildId, NamesTheBuildAndIsTheDigestOfItsSortedFields) {
    replay::BuildInfo b = replay::thisBuild();
    EXPECT_EQ(b.version, "1.0.0");
    EXPECT_TRUE(b.commit == "unknown" || b.commit.size() == 40) << b.commit;
    // Contracting a multiply and an add into one operation rounds once instead of twice, which can
    // change the last bits of a result, so the build has to name this flag.
    EXPECT_NE(b.fp.find("fp-contract=off"), std::string::npos) << b.fp;
    EXPECT_FALSE(b.box2d.empty());
    EXPECT_FALSE(b.glibc.empty());
    // The exact text that is hashed: keys in alphabetical order, no spaces. The values go in
    // unescaped, so this matches JSON only while no field holds a quote or a backslash.
    const std::string text = "{\"box2d\":\"" + b.box2d + "\",\"commit\":\"" + b.commit + "\",\"fp\":\"" + b.fp +
                             "\",\"glibc\":\"" + b.glibc + "\",\"version\":\"" + b.version + "\"}";
    EXPECT_EQ(b.id(), sha256(text));
}

// A copy of the level data: what the hash covers, and only that.
struct LevelData : ::testing::Test {
    fs::path dir;
    // The process id in the name keeps test processes running side by side out of each other's
    // copy, and the removal first clears what an earlier run may have left under the same id.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quiver-levelhash-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* sub : {"scenes", "prefabs", "data"})
            fs::copy(rtest::assets() + "/" + sub, dir / sub, fs::copy_options::recursive);
        for (const char* f : {"build.json", "settings.json"})
            fs::copy_file(rtest::assets() + "/" + f, dir / f);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Hashes the copy as it stands now. A failure shows as an empty string, which is reported here
    // with its error.
    std::string hash(const std::string& scene = "Level1") {
        std::string error;
        std::string h = replay::levelHash(dir.string(), scene, error);
        EXPECT_FALSE(h.empty()) << error;
        return h;
    }
    // With a single space the JSON keeps its meaning and only the file's bytes change.
    void append(const std::string& rel, const std::string& text) {
        std::ofstream(dir / rel, std::ios::app) << text;
    }
    // Raises one record's Par by 1, say from 3 to 4, and writes the whole file out anew, so its
    // layout may change as well. The file is fully parsed before it is opened again and truncated.
    void editLevelRecord(size_t index) {
        std::ifstream in(dir / "data/GameData.json");
        nlohmann::json j = nlohmann::json::parse(in);
        j["Levels"][index]["Par"] = j["Levels"][index]["Par"].get<int>() + 1;
        std::ofstream(dir / "data/GameData.json", std::ios::trunc) << j.dump(1);
    }
};

TEST_F(LevelData, TheHashFollowsEveryPieceOfTheLevelAndNothingElse) {
    const std::string base = hash();
    // The copy and the real assets folder must agree, so neither the folder's path nor anything
    // left uncopied counts. The error argument is a throwaway string that lives until the call is
    // done.
    EXPECT_EQ(base, replay::levelHash(rtest::assets(), "Level1", *std::make_unique<std::string>()));
    EXPECT_EQ(base.size(), 64u);
    EXPECT_NE(hash("Level2"), base);
    struct Change {
        const char* name;
        std::function<void()> apply;
        // Whether the hash must differ from the one taken just before this edit.
        bool changes;
    };
    // Editing record 5 rewrites all of GameData.json and still must not move the hash, so the
    // record's content counts and not that file's bytes. For the scene, templates, settings and
    // build list an added space is enough.
    const Change changes[] = {
        {"another level's record", [&] { editLevelRecord(5); }, false},
        {"a template the level does not use", [&] { append("prefabs/Portal.json", " "); }, false},
        {"another level's scene", [&] { append("scenes/Level2.json", " "); }, false},
        {"the scene", [&] { append("scenes/Level1.json", " "); }, true},
        {"a template it places", [&] { append("prefabs/Enemy.json", " "); }, true},
        {"a template placed by its templates", [&] { append("prefabs/Arrow.json", " "); }, true},
        {"its level record", [&] { editLevelRecord(0); }, true},
        {"the settings", [&] { append("settings.json", " "); }, true},
        {"the build list", [&] { append("build.json", " "); }, true},
    };
    // Edits are not undone, so each hash is compared with the previous one and not with the base.
    // Otherwise, after the first edit that counts, every later one would seem to change it.
    std::string before = base;
    for (const Change& c : changes) {
        c.apply();
        std::string after = hash();
        EXPECT_EQ(after != before, c.changes) << c.name;
        before = after;
    }
}

// A refusal is an empty hash together with an error text. The names tried include scenes that are
// not numbered levels and a level name with a path in front.
TEST_F(LevelData, OnlyLevelsHaveAHash) {
    for (const char* scene : {"MainMenu", "Loading", "InfiniteMode", "Level99", "../Level1"}) {
        std::string error;
        EXPECT_TRUE(replay::levelHash(dir.string(), scene, error).empty()) << scene;
        EXPECT_FALSE(error.empty()) << scene;
    }
}

} // namespace
