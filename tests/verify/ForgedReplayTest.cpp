// Forged replays sent through the service: each ends with its reason (at the service's door or as
// the verifier's verdict) and nothing crashes, also over a few thousand seeded mutations.
#include "VerifyFixture.h"
#include "replay/Replay.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

using namespace vt;
using nlohmann::json;

// The reply's id, or an empty string. Parsing with exceptions off turns a body that is not JSON
// into a discarded value, which fails is_object() like any other unexpected shape.
std::string idOf(const Reply& r) {
    auto j = json::parse(r.body, nullptr, false);
    return j.is_object() && j.contains("id") && j["id"].is_string() ? j["id"].get<std::string>() : "";
}

// The service with no rate limit (one device sends them all) and a verifier with short limits.
struct ForgeStack : Stack {
    using Stack::Stack;
    // Starts things in the order they depend on each other: the service on its database, the
    // test's own handle on that same database, then the verifier. The first failure returns false
    // and leaves the rest unstarted.
    bool up(const std::string& logLevel = "info") {
        if (!scores.start({"--db", db, "--device-rate", "0", "--address-rate", "0"})) return false;
        std::string error;
        store = scores::openSqlite(db, {}, error);
        return store && startVerifier({"--workers", "4", "--max-frames", "5000", "--max-seconds", "5", "--lease-ms", "10000"},
                                      logLevel);
    }
};

// What became of one body. A body the service refuses leaves kind and reason empty, so a table row
// for a 400 or 413 expects "" in both.
struct Outcome {
    int status = 0;
    std::string kind, reason; // the verdict, when the service took it
};

Outcome send(ForgeStack& s, const std::string& body, const std::string& device) {
    auto r = s.sendReplay(body, device);
    Outcome o{r.status, "", ""};
    if (r.status != 200) return o;
    if (auto v = s.waitVerdict(idOf(r), 30)) {
        o.kind = v->kind;
        o.reason = v->reason;
    } else {
        // Taken but not judged within 30 seconds; "none" matches no expected kind, so the case
        // fails by name instead of hanging.
        o.kind = "none";
    }
    return o;
}

TEST(ForgedReplay, EachEndsWithItsReason) {
    const std::string win = recordWin("Level1");
    ASSERT_FALSE(win.empty());
    ForgeStack s("forged");
    ASSERT_TRUE(s.up());
    // Parses the winning replay afresh on each call, so a case holds its own change and nothing
    // from the cases before it.
    auto edit = [&](auto change) {
        json j = json::parse(win);
        change(j);
        return j.dump();
    };
    std::string error;
    struct Case {
        std::string name, body;
        int status;
        std::string kind, reason;
    };
    // Two cases differ only in which limit they pass: 6000 frames is over the verifier's
    // --max-frames of 5000 but is still taken by the service, so it ends as a verdict; 100000000
    // is refused at the door with 400.
    std::vector<Case> cases{
        {"the winning replay itself", win, 200, "verified", ""},
        {"claims 3 stars but loses",
         edit([](json& j) {
             // Only the input is swapped; the rest of the winner's claim stays, so the verdict has
             // to come from playing the input.
             j["input"] = json::parse(readAll(assets() + "/solutions/Level1.lose.json"));
             j["claimed"]["stars"] = 3;
         }),
         200, "rejected", "loses"},
        {"another level's scene, level 1's level hash", edit([](json& j) { j["scene"] = "Level2"; }), 200, "rejected",
         "levelhash"},
        {"another level with its own hash, level 1's input",
         edit([&](json& j) {
             j["scene"] = "Level2";
             // With the matching hash the "levelhash" verdict of the case above no longer applies,
             // and the replay gets as far as being played and losing.
             j["levelHash"] = replay::levelHash(assets(), "Level2", error);
         }),
         200, "rejected", "loses"},
        {"a scene that is not a level", edit([](json& j) { j["scene"] = "Loading"; }), 200, "rejected", "level"},
        {"another build",
         edit([](json& j) {
             j["build"]["commit"] = "0000000000000000000000000000000000000000";
             replay::BuildInfo b{j["build"]["version"], j["build"]["commit"], j["build"]["fp"], j["build"]["box2d"],
                                 j["build"]["glibc"]};
             // The id is computed again from the changed fields, so the replay is consistent in
             // itself and merely names another build. That is held, not rejected.
             j["buildId"] = b.id();
         }),
         200, "held", ""},
        {"claimed counters differ", edit([](json& j) { j["claimed"]["arrowsLeft"] = j["claimed"]["arrowsLeft"].get<int>() + 1; }),
         200, "rejected", "counters"},
        {"over the verifier's frame limit", edit([](json& j) { j["frames"] = 6000; }), 200, "rejected", "too-long"},
        {"over the service's frame limit", edit([](json& j) { j["frames"] = 100000000; }), 400, "", ""},
        {"truncated", win.substr(0, win.size() / 2), 400, "", ""},
        {"10 MB", win + std::string(10 << 20, ' '), 413, "", ""},
    };
    for (const auto& c : cases) {
        // Only the 10 MB body is over 1 MiB. It goes through sendReplayHead, whose result is the
        // status itself, and no verdict is awaited for it.
        auto o = c.body.size() > (1 << 20) ? Outcome{s.sendReplayHead(c.body, "dev-forged"), "", ""} : send(s, c.body, "dev-forged");
        EXPECT_EQ(o.status, c.status) << c.name;
        EXPECT_EQ(o.kind, c.kind) << c.name;
        EXPECT_EQ(o.reason, c.reason) << c.name;
        std::cout << "forged: " << c.name << " -> " << o.status << (o.kind.empty() ? "" : " " + o.kind)
                  << (o.reason.empty() ? "" : " " + o.reason) << "\n";
    }
    // All cases share one device, so a forged replay that got counted for another level would show
    // up here as a second entry.
    EXPECT_EQ(s.levelStars("dev-forged").size(), 1u) << "only the true win counts";
    EXPECT_EQ(s.verifier.rest(1, 0.2).find("worker died"), std::string::npos);
}

// Seeded mutations of a winning replay: bytes flipped, spans cut or repeated, numbers replaced.
std::string mutate(const std::string& body, std::mt19937& rng) {
    std::string b = body;
    // An index from 0 to n - 1. n must not be 0, as n - 1 would wrap round; the loop's empty check
    // and the digits check below see to that.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    int edits = 1 + int(pick(3));
    for (int e = 0; e < edits && !b.empty(); ++e) {
        // Values 3 and 4 both land in default, so two edits in five on average replace a number.
        switch (pick(5)) {
        case 0: b[pick(b.size())] = char(pick(256)); break;
        case 1: {
            size_t at = pick(b.size());
            // Cuts 1 to 16 bytes, fewer when the end of the body is nearer.
            b.erase(at, std::min(b.size() - at, 1 + pick(16)));
            break;
        }
        case 2: {
            size_t at = pick(b.size());
            // Repeats 1 to 32 bytes in place; substr stops at the end of the body and returns a
            // copy, so inserting into b does not disturb it.
            b.insert(at, b.substr(at, 1 + pick(32)));
            break;
        }
        default: { // a number replaced by another, large, negative or fractional
            // Where each run of digits starts, also inside strings such as "Level1". In 12.5 both
            // the 1 and the 5 are starts: picking the first replaces 12.5 whole, picking the
            // second only the 5.
            std::vector<size_t> digits;
            for (size_t i = 0; i < b.size(); ++i)
                if (std::isdigit(static_cast<unsigned char>(b[i])) && (i == 0 || !std::isdigit(static_cast<unsigned char>(b[i - 1]))))
                    digits.push_back(i);
            if (digits.empty()) break;
            // A minus sign before the number is not part of the span: -17 replaced by -1 becomes
            // --1, which is no longer JSON.
            size_t at = digits[pick(digits.size())], end = at;
            while (end < b.size() && (std::isdigit(static_cast<unsigned char>(b[end])) || b[end] == '.'))
                ++end;
            static const char* values[] = {"0", "1", "-1", "2", "99999999999", "1e308", "0.5", "-0", "4294967296", "3"};
            // The 10 is the length of values and has to change with it.
            b.replace(at, end - at, values[pick(10)]);
        }
        }
    }
    return b;
}

TEST(ForgedReplay, ThousandsOfSeededMutationsEachEndWithAVerdictAndCrashNothing) {
    const std::string win = recordWin("Level1");
    ASSERT_FALSE(win.empty());
    ForgeStack s("fuzzed");
    ASSERT_TRUE(s.up("warn"));
    // A fixed seed, so a failing body can be produced again from the same winning replay.
    std::mt19937 rng(20261231);
    std::map<int, int> statuses;
    // A set, because bodies that get the same id share one verdict and are waited for once.
    std::set<std::string> ids;
    const int kBodies = 3000;
    for (int i = 0; i < kBodies; ++i) {
        auto r = s.sendReplay(mutate(win, rng), "dev-fuzz");
        ++statuses[r.status];
        if (r.status == 200) ids.insert(idOf(r));
    }
    for (auto [st, n] : statuses)
        EXPECT_TRUE(st == 200 || st == 400) << n << " answered " << st;
    static const std::set<std::string> reasons{"loses", "counters", "level", "levelhash", "malformed", "too-long"};
    std::map<std::string, int> verdicts;
    // One deadline for all the verdicts together. Once it has passed, each remaining id still gets
    // 0.1 s, enough to pick up a verdict that is already there.
    auto end = Clock::now() + 240s;
    for (const auto& id : ids) {
        double left = std::chrono::duration<double>(end - Clock::now()).count();
        auto v = s.waitVerdict(id, std::max(left, 0.1));
        ASSERT_TRUE(v) << "no verdict for " << id << " within the time";
        // A mutation may leave the replay's meaning alone or touch its build, so verified and held
        // are fine too; a rejection has to carry one of the known reasons.
        if (v->kind == "rejected") EXPECT_TRUE(reasons.count(v->reason)) << v->reason;
        else EXPECT_TRUE(v->kind == "verified" || v->kind == "held") << v->kind;
        ++verdicts[v->kind + (v->reason.empty() ? "" : " " + v->reason)];
    }
    std::cout << "fuzzed bodies: " << kBodies;
    for (auto [st, n] : statuses)
        std::cout << ", " << st << ": " << n;
    std::cout << "\nverdicts of the " << ids.size() << " distinct queued ones:";
    for (auto& [k, n] : verdicts)
        std::cout << " " << k << ": " << n << ";";
    std::cout << "\n";
    // The service itself must still answer after the whole run, not just the verifier's workers.
    EXPECT_EQ(s.get("/health").status, 200);
    EXPECT_EQ(s.verifier.rest(1, 0.2).find("worker died"), std::string::npos) << "a mutation crashed a worker";
}

} // namespace
