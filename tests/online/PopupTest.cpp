// The leaderboard and name popups on the fixture scene, against a real quiver-scores (or the
// recording server where a reply has to be shaped or delayed).
#include "OnlineFixture.h"
#include "ScoreService.h"
#include "engine/ui/Button.h"
#include "online/ChangeNameController.h"
#include "online/LeaderboardController.h"
#include "storage/PlayerPrefsController.h"
#include "storage/StringCipher.h"

namespace {

using nlohmann::json;

// Every test picks its own server, the real service through startService() or a test::Recorder,
// and points the engine at it before the scene loads, because the leaderboard sends its request as
// soon as it opens.
struct PopupTest : test::OnlineFixture {
    test::ScoreService service;
    std::string key;

    void SetUp() override {
        OnlineFixture::SetUp();
        // The hash key comes from the game's own settings, so scores seeded by a test are signed
        // as the game would sign them.
        key = eng::Settings::get().getString("cipher.hashKey");
    }
    void startService() {
        // The popup's side of the protocol: the board ranks the scores the requests carry.
        ASSERT_TRUE(service.start(dataDir + "/scores.sqlite3", {"--board", "posted"}));
        pointAt(service.base());
    }
    // A score sent for a device straight to the service, as another player's game would.
    void seed(const std::string& device, int score, const std::string& name) {
        httplib::Client c("127.0.0.1", service.port);
        // The hash covers the score under the shared key, so a changed score needs a new hash;
        // scoreHash is given the same score the request carries.
        httplib::Params p{{"deviceid", device}, {"gameid", "33"}, {"score", std::to_string(score)},
                          {"name", name},       {"modeid", "35"}, {"hash", scores::scoreHash(key, score)}};
        auto res = c.Get("/api/services/userscore", p, {});
        ASSERT_TRUE(res && res->status == 200);
    }
    // The popup is looked up again on each call, so the reference is right even after a test loads
    // the scene anew. A scene holding the popup must be loaded first, since the result is
    // dereferenced unchecked; a closed popup is still found.
    LeaderboardController& board() { return *engine->find("Canvas/LeaderboardPopup")->getComponent<LeaderboardController>(); }
    ChangeNameController& namer() { return *engine->find("Canvas/ChangeNamePopup")->getComponent<ChangeNameController>(); }
    std::string status() { return board()._txtLoading->text(); }
    std::string message() { return namer()._myTxtMessage->text(); }
    // Calls the button component directly, without queuing any pointer input.
    void click(const std::string& path) { engine->find(path)->getComponent<eng::Button>()->click(); }
    // Rank, name, score texts of row i ("" when the row was never made).
    std::vector<std::string> row(int i) {
        auto& r = board()._listItems[i];
        // A row that was never made gives an empty vector, while one that was made and then
        // cleared gives three empty strings. The tests rely on telling the two apart.
        if (!r) return {};
        return {r->_txtRank->text(), r->_txtName->text(), r->_txtScore->text()};
    }
    size_t parentCount() { return board().parentItem->childCount(); }
    // An error also ends the loading, but it leaves its text in the status, so this stays false
    // then. The first row must exist as well, so a board without rows never counts as loaded.
    bool loaded() { return status().empty() && board()._listItems[0]; }
};

TEST_F(PopupTest, BoardFillsFromTheServiceAndKeepsTheBestScoreOfTheOwnRow) {
    startService();
    seed("dev-a", 100, "Alice");
    seed("dev-b", 50, "Bob");
    seed(eng::platform::deviceId(), 40, "Guest");
    PlayerPrefsController::SetStringData("BEST_SCORE", "90"); // replaced, not compared
    loadFixture();
    EXPECT_EQ(status(), "Loading data...");
    ASSERT_TRUE(runUntil([&] { return loaded(); }));
    EXPECT_EQ(row(0), (std::vector<std::string>{"1", "Alice", "100"}));
    EXPECT_EQ(row(1), (std::vector<std::string>{"2", "Bob", "50"}));
    EXPECT_EQ(row(2), (std::vector<std::string>{"3", "Guest", "40"}));
    EXPECT_TRUE(row(3).empty());
    auto& items = board()._listItems;
    // Each check samples another text of its row. The third row has rank 3 but belongs to this
    // device, so the own-row colour wins over the rank's.
    EXPECT_EQ(items[0]->_txtName->color, items[0]->_1color);
    EXPECT_EQ(items[1]->_txtScore->color, items[1]->_2color);
    EXPECT_EQ(items[2]->_txtRank->color, items[2]->_mecolor);
    // The service's 40 replaces the stored 90 although it is lower.
    EXPECT_EQ(PlayerPrefsController::GetStringData("BEST_SCORE", ""), "40");
    EXPECT_EQ(count("Leaderboard: Loading data..."), 1);
}

TEST_F(PopupTest, ANameChangeIsKeptAndTheBoardReloadsUnderIt) {
    startService();
    loadFixture();
    ASSERT_TRUE(runUntil([&] { return loaded(); }));
    click("Canvas/LeaderboardPopup/Frame/ChangeNameButton");
    EXPECT_FALSE(engine->find("Canvas/LeaderboardPopup")->activeSelf());
    ASSERT_TRUE(engine->find("Canvas/ChangeNamePopup")->activeSelf());

    namer()._myInput->setText("Robin Hood");
    click("Canvas/ChangeNamePopup/Frame/SubmitButton");
    EXPECT_EQ(message(), "Submit your name...");
    ASSERT_TRUE(runUntil([&] { return message() == "Change name successfully"; }));
    EXPECT_EQ(eng::PrefsStore::global().getString("USER_NAME"), "Robin Hood");
    // The popup shrinks away and the leaderboard opens and loads again.
    ASSERT_TRUE(runUntil([&] { return engine->find("Canvas/LeaderboardPopup")->activeSelf(); }));
    EXPECT_FALSE(engine->find("Canvas/ChangeNamePopup")->activeSelf());
    // The size is tested before the index because a row not yet made is an empty vector. Waiting
    // for the new name as well keeps the rows of the first load from passing as the reloaded ones.
    ASSERT_TRUE(runUntil([&] { return status().empty() && row(0).size() == 3 && row(0)[1] == "Robin Hood"; }));
    EXPECT_EQ(count("Leaderboard: Loading data..."), 2);
    // Nothing was seeded, so the player is alone on the board: rank 1 with a score of 0.
    EXPECT_EQ(row(0), (std::vector<std::string>{"1", "Robin Hood", "0"}));
    EXPECT_EQ(count("Change name: Change name successfully"), 1);
}

TEST_F(PopupTest, ARefusedOrEmptyNameLeavesThePopupOpenAndTheNameAlone) {
    startService();
    loadFixture();
    ASSERT_TRUE(runUntil([&] { return loaded(); }));
    click("Canvas/LeaderboardPopup/Frame/ChangeNameButton");
    // The input is still empty here, and the message is there at once, with no wait for a reply.
    click("Canvas/ChangeNamePopup/Frame/SubmitButton");
    EXPECT_EQ(message(), "Please enter your name!");
    namer()._myInput->setText("tab\there"); // the service refuses control characters
    click("Canvas/ChangeNamePopup/Frame/SubmitButton");
    ASSERT_TRUE(runUntil([&] { return message() == "Change name fail"; }));
    // A successful change closes the popup by itself after a while, so some time passes before the
    // popup is checked to be still open.
    runFor(0.2);
    EXPECT_TRUE(engine->find("Canvas/ChangeNamePopup")->activeSelf());
    EXPECT_FALSE(eng::PrefsStore::global().hasKey("USER_NAME"));
    EXPECT_EQ(count("Change name: Change name fail"), 1);
    EXPECT_EQ(count("Change name: Please enter your name!"), 1);
}

TEST_F(PopupTest, AStoppedServiceGivesDataErrorAndChangeNameFail) {
    startService();
    // Starting the service and then stopping it leaves the engine pointed at an address where
    // nothing answers any more.
    service.child.stop();
    loadFixture();
    ASSERT_TRUE(runUntil([&] { return status() == "Data error!"; }));
    EXPECT_TRUE(row(0).empty());
    EXPECT_EQ(count("Leaderboard: Data error!"), 1);
    board().BtnClick(0);
    namer()._myInput->setText("Robin");
    namer().BtnClick(0);
    ASSERT_TRUE(runUntil([&] { return message() == "Change name fail"; }));
}

TEST_F(PopupTest, AReplyDelayedPastTheClosingNeverCallsBack) {
    test::Recorder rec;
    // The row is the player's own and its score is not zero, so a callback that did run would show
    // in three places: the status, the first row and BEST_SCORE.
    json one = {{"data", json::array({{{"stt", 1}, {"name", "Late"}, {"score", 5}, {"me", true}}})}};
    rec.reply("/api/services/userscore", {200, scores::wrapBoard(one.dump()), 500});
    pointAt(rec.base());
    loadFixture();
    // The request must have reached the server before the popup closes; otherwise the test could
    // pass without any reply being on its way.
    ASSERT_TRUE(runUntil([&] { return !rec.seen().empty(); }));
    eng::Input::queue({eng::InputEvent::Kind::KeyDown, {}, "Escape"});
    ASSERT_TRUE(runUntil([&] { return !engine->find("Canvas/LeaderboardPopup")->activeSelf(); }));
    // Closing the popup drops the request at once, while the server is still holding its reply
    // back.
    EXPECT_EQ(http().inFlight(), 0u);
    // Longer than the 500 ms delay, so the reply's time has passed when the checks below are made.
    runFor(0.8);
    EXPECT_EQ(status(), "Loading data...");
    EXPECT_TRUE(row(0).empty());
    EXPECT_FALSE(eng::PrefsStore::global().hasKey("BEST_SCORE"));
}

TEST_F(PopupTest, TheMainMenuButtonOpensTheBoardAndEscapeClosesOnlyThePopup) {
    startService();
    engine->loadBuildList(engine->assetsDir() + "/build.json");
    engine->loadSceneNow("MainMenu");
    EXPECT_FALSE(engine->find("Canvas/LeaderboardPopup")->activeSelf());
    click("Canvas/MenuUi/LeaderboardButton");
    ASSERT_TRUE(runUntil([&] { return loaded(); }));
    eng::Input::queue({eng::InputEvent::Kind::KeyDown, {}, "Escape"});
    ASSERT_TRUE(runUntil([&] { return !engine->find("Canvas/LeaderboardPopup")->activeSelf(); }));
    // The key press that closed the popup must not also open the menu's exit dialog.
    EXPECT_FALSE(engine->find("Canvas/ExitUI")->activeSelf());
    // With the popup gone, Escape is the menu's again.
    eng::Input::queue({eng::InputEvent::Kind::KeyUp, {}, "Escape"});
    // This frame takes in the release, so that the next KeyDown is a new press and not a key still
    // held.
    engine->runFrames(1);
    eng::Input::queue({eng::InputEvent::Kind::KeyDown, {}, "Escape"});
    ASSERT_TRUE(runUntil([&] { return engine->find("Canvas/ExitUI")->activeSelf(); }, 2));
}

// Replies shaped by hand, handed to ReadData directly (the opening's own request never gets a frame).
struct ReplyTest : PopupTest {
    // Nothing listens on the port, so the opening's own request can only fail. Tests built on this
    // must not run frames after loading: that failure would then be delivered and overwrite what
    // ReadData has just shown.
    void SetUp() override {
        PopupTest::SetUp();
        pointAt("http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()));
        loadFixture();
    }
    static std::string wrap(const json& j) { return scores::wrapBoard(j.dump()); }
    // Row i has rank i + 1, name Pi and score 100 - i, so rows(2) is P0 with 100 and P1 with 99.
    // The default meAt of -1 matches no index and marks no row as the player's own.
    static json rows(int n, int meAt = -1) {
        json data = json::array();
        for (int i = 0; i < n; ++i)
            data.push_back({{"stt", i + 1}, {"name", "P" + std::to_string(i)}, {"score", 100 - i}, {"me", i == meAt}});
        return {{"data", data}};
    }
    // Switching the popup off and on runs its opening again right away, without a frame.
    void reopen() {
        board().gameObject().setActive(false);
        board().gameObject().setActive(true);
    }
};

TEST_F(ReplyTest, MalformedRepliesShowDataError) {
    // The cases go from no body at all, through text too short or not JSON inside its wrapping, to
    // valid JSON of the wrong shape: no data key, data that is no array, a root that is no object,
    // and rows that are plain numbers.
    std::vector<std::optional<std::string>> bad = {
        std::nullopt, "", "ab", "x{not json}y", wrap(json{{"rows", json::array()}}), wrap(json{{"data", "text"}}),
        wrap(json{{"data", json::object()}}), wrap(json::array()), wrap(json{{"data", json::array({1, 2})}})};
    for (auto& body : bad) {
        SCOPED_TRACE(body.value_or("<absent>"));
        board().ReadData(body);
        EXPECT_EQ(status(), "Data error!");
        // The board is not reopened between cases, so a row made by any one of them would be
        // noticed here.
        EXPECT_TRUE(row(0).empty());
    }
    // Content after the root object is ignored.
    board().ReadData("x" + rows(1).dump() + " trailing);");
    // A good reply also clears the error left by the last bad one.
    EXPECT_EQ(status(), "");
    EXPECT_EQ(row(0)[1], "P0");
}

TEST_F(ReplyTest, AtMostElevenRowsAndAShorterReplyLeavesTheRestEmpty) {
    // One row more than the board shows: P0 to P10 appear and P11 gets no row object.
    board().ReadData(wrap(rows(12)));
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(row(i)[1], "P" + std::to_string(i));
    EXPECT_EQ(parentCount(), 11u);
    reopen();
    EXPECT_EQ(status(), "Loading data...");
    // Reopening blanks the rows but keeps them, hence three empty strings and not an empty vector.
    EXPECT_EQ(row(0), (std::vector<std::string>{"", "", ""}));
    board().ReadData(wrap(rows(2)));
    EXPECT_EQ(row(1)[1], "P1");
    EXPECT_EQ(row(2), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(parentCount(), 11u); // rows are reused, never destroyed
}

TEST_F(ReplyTest, RowOrderIsTheArraysAndColoursFollowRankOrTheOwnRow) {
    json data = json::array();
    // Ranks out of order show that rows are not sorted. Ranks 4 and 0 have no colour of their own
    // and take the default, and the last row has rank 2 but is the player's own.
    int ranks[] = {3, 1, 2, 4, 0, 2};
    for (int i = 0; i < 6; ++i)
        data.push_back({{"stt", ranks[i]}, {"name", "n"}, {"score", "7"}, {"me", i == 5}});
    board().ReadData(wrap({{"data", data}}));
    auto& it = board()._listItems;
    EXPECT_EQ(row(0)[0], "3");
    EXPECT_EQ(row(1)[0], "1");
    eng::Color expect[] = {it[0]->_3color, it[0]->_1color,       it[0]->_2color,
                           it[0]->_defaultcolor, it[0]->_defaultcolor, it[0]->_mecolor};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(it[i]->_txtRank->color, expect[i]);
        EXPECT_EQ(it[i]->_txtName->color, expect[i]);
        EXPECT_EQ(it[i]->_txtScore->color, expect[i]);
    }
}

TEST_F(ReplyTest, TheOwnRowStoresItsScoreUnlessItIsZero) {
    PlayerPrefsController::SetStringData("BEST_SCORE", "90");
    // A zero score leaves the stored 90 alone, while the 40 below replaces it, even though it is
    // lower and arrives as a string.
    json zero = {{"data", json::array({{{"stt", 1}, {"name", "me"}, {"score", 0}, {"me", true}}})}};
    board().ReadData(wrap(zero));
    EXPECT_EQ(PlayerPrefsController::GetStringData("BEST_SCORE", ""), "90");
    json forty = {{"data", json::array({{{"stt", 1}, {"name", "me"}, {"score", "40"}, {"me", true}}})}};
    board().ReadData(wrap(forty));
    EXPECT_EQ(PlayerPrefsController::GetStringData("BEST_SCORE", ""), "40");
}

TEST_F(ReplyTest, LongNamesAreDecryptedAndCutOrShownAsTheyAre) {
    std::string marker = StringCipher::marker();
    // A sealed name is the marker followed by the real name, encrypted together; the board
    // decrypts it and cuts the marker off, leaving Robin. The other two names were never sealed
    // and are shown unchanged.
    std::string sealed = StringCipher::Encrypt(marker + "Robin");
    std::string plainLong = "SixteenCharsLong";
    json data = json::array({{{"stt", 1}, {"name", sealed}, {"score", 1}, {"me", false}},
                             {{"stt", 2}, {"name", plainLong}, {"score", 1}, {"me", false}},
                             {{"stt", 3}, {"name", "FifteenCharsAbc"}, {"score", 1}, {"me", false}}});
    board().ReadData(wrap({{"data", data}}));
    EXPECT_EQ(row(0)[1], "Robin");
    EXPECT_EQ(row(1)[1], plainLong);
    EXPECT_EQ(row(2)[1], "FifteenCharsAbc");
}

// The recorder stands in for the service because the test needs the raw request target.
TEST_F(PopupTest, AStoredLongNameIsDecryptedAndWrittenBackBeforeTheRequest) {
    test::Recorder rec;
    pointAt(rec.base());
    struct Case {
        std::string stored, sent, kept;
    } cases[] = {
        {"FifteenCharsAbc", "FifteenCharsAbc", "FifteenCharsAbc"},
        {StringCipher::Encrypt(StringCipher::marker() + "Robin"), "Robin", "Robin"},
        {"NotSealedButLong!", "NotSealedButLong%21", "NotSealedButLong!"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.stored);
        eng::PrefsStore::global().setString("USER_NAME", c.stored);
        // Requests add up over the cases, so waiting for one more than before keeps an earlier
        // case's request from being taken for this one.
        size_t before = rec.seen().size();
        loadFixture();
        ASSERT_TRUE(runUntil([&] { return rec.seen().size() > before; }));
        // The closing ampersand makes the whole value match, not just its beginning.
        EXPECT_NE(rec.seen().back().target.find("&name=" + c.sent + "&"), std::string::npos) << rec.seen().back().target;
        EXPECT_EQ(eng::PrefsStore::global().getString("USER_NAME"), c.kept);
    }
}

} // namespace
