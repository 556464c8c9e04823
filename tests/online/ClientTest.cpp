// The score service client: exact request addresses and bodies, name escaping, settings, callbacks,
// abandoned requests, and the HTTP pump's idle frames.
#include "OnlineFixture.h"

#include <openssl/evp.h>
#include <regex>

namespace {

// Runs the score client's coroutines against an in-process recording server and compares what
// arrives there with what the client should send. A test starts a routine on the Owner component,
// then steps engine frames until the reply has been handled. Replies come back through a callback
// that appends to a shared list, where an empty optional means the request failed. The owner
// matters beyond starting routines: deactivating its object is how a test abandons a request.
struct Owner : eng::Component {};

// Independent of the client: md5 of the settings' hash key and the decimal score.
std::string expectedHash(int score) {
    // The key is read from the settings at call time, so they must be loaded first. The sign
    // counts too: for -12 the hashed text is the key followed by "-12".
    std::string text = eng::Settings::get().getString("cipher.hashKey") + std::to_string(score);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), md, &n, EVP_md5(), nullptr);
    // Two digits and the terminator. The zero padding in the format keeps every byte two
    // characters wide, so 0x0a gives "0a" and the 16 bytes of an md5 give 32 characters.
    char hex[3];
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", md[i]);
        out += hex;
    }
    return out;
}

// The recorder is a member, so it outlives the engine, which TearDown destroys first. The owner is
// a plain pointer to a component of an engine object and must not be used after that.
struct ClientTest : test::OnlineFixture {
    test::Recorder rec;
    Owner* owner = nullptr;
    std::vector<std::optional<std::string>> results;
    // The base SetUp has to come first: it creates the engine and loads the settings file, and
    // pointAt then replaces the base address in those settings.
    void SetUp() override {
        OnlineFixture::SetUp();
        pointAt(rec.base());
        owner = engine->createObject("Owner")->addComponent<Owner>();
    }
    HTTPControllerScript::Result collect() {
        return {owner, [this](std::optional<std::string> r) { results.push_back(std::move(r)); }};
    }
    // Waits for both conditions because neither is enough alone: nothing may be in flight before
    // the request starts, and the recorder notes a request before it answers. A failed assertion
    // here leaves only this helper, not the calling test.
    void run(eng::Routine r) {
        size_t before = rec.seen().size();
        owner->startRoutine(std::move(r));
        ASSERT_TRUE(runUntil([&] { return rec.seen().size() > before && http().inFlight() == 0; }));
    }
};

TEST_F(ClientTest, EveryCallSendsItsExactAddressFieldsAndBody) {
    const std::string D = eng::platform::deviceId();
    using H = HTTPControllerScript;
    struct Case {
        std::function<eng::Routine(H::Result)> call;
        std::string method, target, body; // target without its random t value
        bool hasT;
    };
    // The cases go out one at a time in this order, so the recorder's list has the same indices. A
    // space is escaped differently in the two places: "a b" becomes "a+b" in an address, but "41
    // a" becomes "41%20a" in a posted body.
    std::vector<Case> cases = {
        {[](H::Result r) { return H::getTopScore(7, "a b", 35, r); }, "GET",
         "/api/services/topscore?deviceid=" + D + "&gameid=33&score=7&name=a+b&modeid=35&hash=" + expectedHash(7) + "&t=", "", true},
        {[](H::Result r) { return H::SubmitScore(0, "Guest", 35, r); }, "GET",
         "/api/services/userscore?deviceid=" + D + "&gameid=33&score=0&name=Guest&modeid=35&hash=" + expectedHash(0) + "&t=", "", true},
        {[](H::Result r) { return H::GetRank(-12, "Zo\xc3\xab", 35, r); }, "GET",
         "/api/services/getrank?deviceid=" + D + "&gameid=33&score=-12&name=Zo%c3%ab&modeid=35&hash=" + expectedHash(-12) + "&t=", "", true},
        {[](H::Result r) { return H::ChangeName("x&y+z", 35, r); }, "GET",
         "/api/services/changename?deviceid=" + D + "&gameid=33&name=x%26y%2bz&modeid=35&t=", "", true},
        {[](H::Result r) { return H::GetAdsConfig(r); }, "GET", "/api/services/mediation?gameid=33&os=0&t=", "", true},
        {[](H::Result r) { return H::GetAdsConfigNew(r); }, "GET", "/api/services/mediationnew?gameid=33&os=0&t=", "", true},
        {[](H::Result r) { return H::GetAdsRate(r); }, "GET", "/api/services/mediaion?gameid=&os=0&t=", "", true},
        {[](H::Result r) { return H::GetListBanner(r); }, "POST", "/api/services/listadv", "modeid=35&limit=3", false},
        {[](H::Result) { return H::LogViewBanner(2, "41 a"); }, "POST", "/api/services/logadv",
         "modeid=41%20a&modeidfrom=35&deviceid=" + D + "&type=2", false},
    };
    // Accepts 0.0000000 to 1.0000000 with exactly seven decimals; a leading 1 is allowed only with
    // zeros after it.
    const std::regex t(R"(^(0\.\d{7}|1\.0000000)$)");
    for (auto& c : cases) {
        SCOPED_TRACE(c.target);
        run(c.call(collect()));
        auto seen = rec.seen().back();
        EXPECT_EQ(seen.method, c.method);
        if (c.hasT) {
            // Must be an assertion that stops the test: the next line cuts the target at this
            // length, and substr throws when the target is shorter.
            ASSERT_EQ(seen.target.substr(0, c.target.size()), c.target);
            EXPECT_TRUE(std::regex_match(seen.target.substr(c.target.size()), t)) << seen.target;
        } else {
            EXPECT_EQ(seen.target, c.target);
            EXPECT_EQ(seen.body, c.body);
            EXPECT_EQ(seen.contentType, "application/x-www-form-urlencoded");
        }
    }
    // Same score, same hash, whatever the name; ChangeName carries none.
    auto all = rec.seen();
    EXPECT_EQ(all[3].target.find("hash="), std::string::npos);
    // Eight calls have a callback; LogViewBanner has none.
    EXPECT_EQ(results.size(), 8u);
}

TEST_F(ClientTest, LogLinesAreWrittenWhenTheCallSays) {
    // Canned replies are looked up by path without the query, so the random t value does not
    // matter.
    rec.reply("/api/services/mediationnew", {200, R"({"a":1})"});
    rec.reply("/api/services/mediation", {500, "boom"});
    run(HTTPControllerScript::SubmitScore(3, "n", 35, collect()));
    run(HTTPControllerScript::GetAdsConfigNew(collect()));
    run(HTTPControllerScript::GetAdsConfig(collect()));
    auto address = rec.base() + rec.seen()[0].target;
    // count compares whole lines, so the address must be logged exactly once and with nothing
    // around it.
    EXPECT_EQ(count(address), 1);
    EXPECT_EQ(count(R"(Config: {"a":1})"), 1);
    for (auto& l : lines)
        EXPECT_EQ(l.find("Config result"), std::string::npos) << "failed request logged its reply: " << l;
}

TEST_F(ClientTest, EscapingTable) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"a b&c", "a+b%26c"},
        {"+", "%2b"},
        {"\xc3\xa9", "%c3%a9"},
        {"@&;:<>=?\"'/\\!#%+$,{}|^[]`", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60"},
        {"\x01\x1f\x7f~", "%01%1f%7f~"},
        {"Az09-_.*()", "Az09-_.*()"},
    };
    // Multi-byte characters are escaped byte by byte in lowercase hex, and a literal plus becomes
    // %2b so that it stays distinct from an escaped space.
    for (auto& c : cases)
        EXPECT_EQ(HTTPControllerScript::EscapeName(c.in), c.out) << c.in;
}

TEST_F(ClientTest, SettingsAreMadeOnceAndTheBaseLosesItsTrailingSlash) {
    pointAt("http://127.0.0.1:9/");
    EXPECT_EQ(*HTTPControllerScript::urlRequest, "http://127.0.0.1:9");
    EXPECT_EQ(*HTTPControllerScript::gameID, "33");
    EXPECT_EQ(*HTTPControllerScript::modeID, "35");
    EXPECT_EQ(*HTTPControllerScript::deviceID, eng::platform::deviceId());
    // A second call in the same run changes nothing, even with another device identifier.
    std::string other = test::freshDir("other-device");
    eng::platform::setDataDir(other);
    eng::Settings::get().mergeJson({{"scoreService", {{"baseUrl", "http://127.0.0.1:10"}}}});
    // Called directly, without the clearing of urlRequest that pointAt does first, so the stored
    // address stays and port 10 is ignored.
    HTTPControllerScript::SetUrl();
    EXPECT_EQ(*HTTPControllerScript::urlRequest, "http://127.0.0.1:9");
    EXPECT_NE(*HTTPControllerScript::deviceID, eng::platform::deviceId());
    eng::platform::setDataDir(dataDir);
    std::filesystem::remove_all(other);
}

TEST_F(ClientTest, EachRequestCallsBackOnceWithTheBodyOrNothing) {
    rec.reply("/api/services/userscore", {200, ""});
    run(HTTPControllerScript::SubmitScore(1, "a", 35, collect()));
    rec.reply("/api/services/userscore", {503, "busy"});
    run(HTTPControllerScript::SubmitScore(1, "a", 35, collect()));
    ASSERT_EQ(results.size(), 2u);
    // An empty body with status 200 is still a reply, so it arrives as an empty string and not as
    // the missing value a 503 gives.
    EXPECT_EQ(results[0], std::optional<std::string>(""));
    EXPECT_EQ(results[1], std::nullopt);

    // Nobody listening: one callback, with nothing.
    results.clear();
    pointAt("http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()));
    // run() would time out here, since it waits for the recorder to see a request and this one
    // goes to another port.
    owner->startRoutine(HTTPControllerScript::SubmitScore(1, "a", 35, collect()));
    ASSERT_TRUE(runUntil([&] { return !results.empty(); }));
    // More frames after the first callback, so that a second one would show up in the count.
    runFor(0.1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::nullopt);
}

TEST_F(ClientTest, AnAbandonedRequestIsCancelledAndNeverCallsBack) {
    rec.reply("/api/services/userscore", {200, "late", 400});
    owner->startRoutine(HTTPControllerScript::SubmitScore(1, "a", 35, collect()));
    // The recorder notes the request before its 400 ms delay, so at this point the request is sent
    // but unanswered.
    ASSERT_TRUE(runUntil([&] { return !rec.seen().empty(); }));
    EXPECT_EQ(http().inFlight(), 1u);
    owner->gameObject().setActive(false);
    // No frame is stepped in between: deactivating the object must cancel the transfer at once.
    EXPECT_EQ(http().inFlight(), 0u);
    // Longer than the 400 ms delay, so a late reply would have had time to call back.
    runFor(0.6);
    EXPECT_TRUE(results.empty());
}

TEST_F(ClientTest, FramesWithNoRequestInFlightDoNoTransferWork) {
    engine->runFrames(100);
    EXPECT_EQ(http().workPolls(), 0);
    run(HTTPControllerScript::GetAdsRate(collect()));
    long long busy = http().workPolls();
    EXPECT_GT(busy, 0);
    engine->runFrames(100);
    // The counter rose while the request was active; another 100 idle frames must leave it exactly
    // there.
    EXPECT_EQ(http().workPolls(), busy);
}

} // namespace
