// The verifier: every shipped winning input becomes a replay that verifies with its stars; forged and
// broken replays are rejected with their reason, or held when their build is not kept.
#include "Support.h"

#include <SDL.h>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

namespace {

using replay::Verdict;

// Level1's replay, made once.
const std::string& level1() {
    // The static is initialised on the first call, so the level is played once and later calls
    // return the same string. It stays empty if the run ends without a win, so the forged-replay
    // test asserts on it before any case edits or cuts it.
    static const std::string body = rtest::play(rtest::level("Level1", rtest::solution("Level1"))).body;
    return body;
}

// Parses the body, lets f change the document in place and writes it out again. Only what f
// touches differs in content, so a verdict on the result can be put down to that one change. The
// body must be valid JSON, because parse throws otherwise.
std::string edited(const std::string& body, const std::function<void(nlohmann::json&)>& f) {
    nlohmann::json j = nlohmann::json::parse(body);
    f(j);
    return j.dump();
}

TEST(Verify, EveryShippedWinVerifiesWithItsStarsOnFourThreads) {
    std::vector<std::string> levels;
    for (int n = 1; n <= 24; ++n)
        if (std::filesystem::exists(rtest::solution("Level" + std::to_string(n)))) levels.push_back("Level" + std::to_string(n));
    // The loop above skips a level whose solution file is absent, so this count turns a missing
    // file into a failure instead of a silently smaller test.
    ASSERT_EQ(levels.size(), 24u);
    // Guards problems and stars, which the four workers write. The levels vector needs no lock
    // because it is only read once the threads run.
    std::mutex m;
    std::map<std::string, std::string> problems;
    std::map<std::string, int> stars;
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // The atomic increment hands each index to exactly one thread, and a thread stops at the
        // first index past the end. With 24 levels and four threads the counter finishes at 28.
        for (size_t i; (i = next++) < levels.size();) {
            const std::string& name = levels[i];
            std::string body = rtest::play(rtest::level(name, rtest::solution(name), 60)).body;
            std::string problem;
            int got = 0;
            if (body.empty()) {
                problem = "not won";
            } else {
                std::string error;
                auto r = replay::parse(body, error);
                Verdict v = replay::verify(body, rtest::thisBuildOn(rtest::assets()), {});
                if (v.kind != Verdict::Verified) problem = "rejected: " + v.reason;
                else if (!r || v.stars != r->claimed.stars || v.stars < 1 || v.stars > 3)
                    problem = "stars " + std::to_string(v.stars);
                else if (v.scene != name) problem = "scene " + v.scene;
                got = v.stars;
            }
            // Taken only after playing and verifying, so the slow work runs in parallel and just
            // the map writes wait for each other.
            std::lock_guard lock(m);
            if (!problem.empty()) problems[name] = problem;
            stars[name] = got;
        }
        SDL_TLSCleanup(); // SDL keeps per-thread data (its error text) for threads it did not start
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(worker);
    // Joining every worker first is what lets the maps be read below without the lock.
    for (auto& t : threads)
        t.join();
    for (auto& [name, p] : problems)
        ADD_FAILURE() << name << ": " << p;
    // A worker stores a star entry even for a level that failed, so 24 entries mean that each
    // level was processed, not that each was won.
    EXPECT_EQ(stars.size(), 24u);
}

// One row of the verdict table. The body is a function, so a replay is built only when its case
// runs. The limits come last with a default, so rows that don't test them can leave them out.
struct Forged {
    const char* name;
    std::function<std::string()> body;
    Verdict::Kind kind;
    const char* reason;
    replay::Limits limits = {};
};

// Input of one file as the replay's events.
nlohmann::json inputOf(const std::string& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in);
}

std::vector<Forged> forgedCases() {
    // Each of these tightens a single limit and keeps the other defaults, so the genuine replay
    // can be refused only for that limit.
    replay::Limits oneFrameShort, fewObjects, noTime;
    oneFrameShort.maxFrames = 10;
    fewObjects.maxObjects = 20;
    noTime.maxSeconds = 0;
    return {
        {"genuine", [] { return level1(); }, Verdict::Verified, ""},
        {"claims three stars but loses",
         [] {
             // Scene, hash and build stay genuine, so the losing input really gets played. The
             // expected reason is "loses" and not "counters": a lost run is reported as such
             // whatever stars it claims.
             return edited(level1(), [](nlohmann::json& j) {
                 j["input"] = inputOf(rtest::solution("Level1.lose"));
                 j["claimed"]["stars"] = 3;
             });
         },
         Verdict::Rejected, "loses"},
        {"level 1 relabelled level 2",
         [] {
             // The hash is recomputed for Level2 so that it matches the new scene, and level 1's
             // input is then played there and loses. The next case leaves the old hash in place
             // and must stop at "levelhash".
             return edited(level1(), [](nlohmann::json& j) {
                 std::string err;
                 j["scene"] = "Level2";
                 j["levelHash"] = replay::levelHash(rtest::assets(), "Level2", err);
             });
         },
         Verdict::Rejected, "loses"},
        {"relabelled without the level's hash",
         [] { return edited(level1(), [](nlohmann::json& j) { j["scene"] = "Level2"; }); }, Verdict::Rejected,
         "levelhash"},
        {"not a level", [] { return edited(level1(), [](nlohmann::json& j) { j["scene"] = "MainMenu"; }); },
         Verdict::Rejected, "level"},
        {"unknown scene", [] { return edited(level1(), [](nlohmann::json& j) { j["scene"] = "Level99"; }); },
         Verdict::Rejected, "level"},
        {"another build",
         [] {
             // The build and its id change together, so they still agree with each other. Only
             // this build is offered to the verifier, hence Held and not Rejected. Changing the
             // build alone, as in the next case, is "malformed".
             return edited(level1(), [](nlohmann::json& j) {
                 replay::BuildInfo b = replay::thisBuild();
                 b.commit = "0000000000000000000000000000000000000000";
                 j["build"] = b.toJson();
                 j["buildId"] = b.id();
             });
         },
         Verdict::Held, ""},
        {"build id not of its build",
         [] { return edited(level1(), [](nlohmann::json& j) { j["build"]["glibc"] = "0.1"; }); }, Verdict::Rejected,
         "malformed"},
        {"truncated", [] { return level1().substr(0, level1().size() / 2); }, Verdict::Rejected, "malformed"},
        {"one arrow more left",
         [] { return edited(level1(), [](nlohmann::json& j) { j["claimed"]["arrowsLeft"] = j["claimed"]["arrowsLeft"].get<int>() + 1; }); },
         Verdict::Rejected, "counters"},
        {"more stars than earned",
         [] {
             // Picks a count that differs from the genuine one and stays within 1 to 3: a claim of
             // 3 becomes 2, a claim of 1 or 2 becomes 3.
             return edited(level1(), [](nlohmann::json& j) {
                 j["claimed"]["stars"] = j["claimed"]["stars"].get<int>() == 3 ? 2 : 3;
             });
         },
         Verdict::Rejected, "counters"},
        {"stops before the win",
         [] { return edited(level1(), [](nlohmann::json& j) { j["frames"] = j["frames"].get<int>() - 1; }); },
         Verdict::Rejected, "loses"},
        {"too many frames", [] { return level1(); }, Verdict::Rejected, "too-long", oneFrameShort},
        {"too many objects", [] { return level1(); }, Verdict::Rejected, "too-long", fewObjects},
        {"no time to play", [] { return level1(); }, Verdict::Rejected, "too-long", noTime},
        {"frames beyond any level", [] { return edited(level1(), [](nlohmann::json& j) { j["frames"] = 1ll << 40; }); },
         Verdict::Rejected, "malformed"},
        {"a click on no widget",
         [] {
             return edited(level1(), [](nlohmann::json& j) {
                 j["input"] = nlohmann::json::array({{{"t", 0.1}, {"click", "Canvas/Nothing"}}});
             });
         },
         Verdict::Rejected, "malformed"},
    };
}

TEST(Verify, ForgedAndBrokenReplaysGetTheirVerdicts) {
    ASSERT_FALSE(level1().empty());
    for (const Forged& f : forgedCases()) {
        Verdict v = replay::verify(f.body(), rtest::thisBuildOn(rtest::assets()), f.limits);
        EXPECT_EQ(v.kind, f.kind) << f.name << " (reason " << v.reason << ")";
        EXPECT_EQ(v.reason, f.reason) << f.name;
        // Every verdict except a malformed one must name the replay's build, including Held, where
        // the build is not among those offered.
        if (f.kind != Verdict::Rejected || std::string(f.reason) != "malformed") EXPECT_FALSE(v.buildId.empty()) << f.name;
    }
}

TEST(Verify, ReplayOutWritesTheWonLevelsReplay) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder, and
    // the removal below clears what an earlier run with the same id left.
    fs::path dir = fs::temp_directory_path() / ("quiver-replay-out-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string out = (dir / "won.json").string();
    std::string cmd = std::string(QUIVER_EXE) + " --headless --data-dir " + (dir / "data").string() +
                      " --scene Level2 --input " + rtest::solution("Level2") + " --seconds 20 --replay-out " + out +
                      " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Verdict v = replay::verify(body, rtest::thisBuildOn(rtest::assets()), {});
    EXPECT_EQ(v.kind, Verdict::Verified) << v.reason;
    EXPECT_EQ(v.scene, "Level2");
    // A run that wins nothing writes nothing.
    std::string lost = (dir / "lost.json").string();
    cmd = std::string(QUIVER_EXE) + " --headless --data-dir " + (dir / "data").string() + " --scene Level2 --input " +
          rtest::solution("Level2.lose") + " --seconds 12 --replay-out " + lost + " >/dev/null 2>&1";
    // A lost run also exits with 0, so the absent file is what tells it from a won one.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_FALSE(fs::exists(lost));
    fs::remove_all(dir);
}

} // namespace
