// The main menu on the real scenes: panels and Escape, the unlock rule, the loading panel, stars,
// help overlays and the infinite mode.
#include "MenuFixture.h"
#include "core/LevelStars.h"
#include "engine/Settings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "game/Pyxa_InfiniteMode.h"
#include "menus/Pyxa_Loading.h"
#include "menus/ScrollRectSnap.h"
#include "engine/ui/ScrollRect.h"

using namespace eng;

using Menu = test::MenuFixture;

// Drives the menus and levels as a player would, through panel methods, button clicks and queued
// keys or pointer events, then lets frames pass and reads the result from the scene objects, the
// log and PrefsStore. PrefsStore carries wins from one scene load to the next, so the tests write
// level keys first and load the menu afterwards. Settings, the time scale and the quit request
// also live outside the scene, which is why the tests that change them for a moment put them back.
TEST_F(Menu, EscapeGoesBackOneStepFromEveryPanel) {
    load("MainMenu");
    EXPECT_EQ(menu().shownPanel(), "menu");
    struct Step {
        std::function<void()> open;
        std::string before, after;
    };
    // The order matters, since the menu is not reloaded between steps: the first Escape leaves the
    // exit panel open, which is where the second step begins, and each later step starts from the
    // menu panel.
    std::vector<Step> steps = {
        {[] {}, "menu", "exit"},
        {[] {}, "exit", "menu"},
        {[this] { menu().PlayButton(); }, "levelSelection", "menu"},
        {[this] { menu().ShopButton(); }, "shop", "menu"},
    };
    for (auto& s : steps) {
        s.open();
        EXPECT_EQ(menu().shownPanel(), s.before);
        press("Escape");
        EXPECT_EQ(menu().shownPanel(), s.after) << "from " << s.before;
    }
    EXPECT_TRUE(shown("Canvas/MenuUi"));
    EXPECT_FALSE(shown("Canvas/ExitUI"));
    EXPECT_FALSE(shown("Canvas/LevelSelectionUi"));

    menu().ExitButton();
    obj("Canvas/ExitUI/Panel/YesButton")->getComponent<Button>()->click();
    EXPECT_TRUE(platform::quitRequested());
    // The request outlives the scene, so it is cleared here and does not reach a later test.
    platform::clearQuit();
}

TEST_F(Menu, TitleAndPlayButtonDropInAndTheMoreLinkIsOnlyLogged) {
    load("MainMenu");
    engine->runFrames(1);
    // One frame in, both are still far from rest, on opposite sides: the button has a y far below
    // its final -60, the title one far above its final 165.
    EXPECT_LT(obj("Canvas/MenuUi/PlayButton")->transform().localPosition().y, -400);
    EXPECT_GT(obj("Canvas/MenuUi/Title")->transform().localPosition().y, 900);
    seconds(1.1);
    EXPECT_FLOAT_EQ(obj("Canvas/MenuUi/PlayButton")->transform().localPosition().y, -60);
    EXPECT_FLOAT_EQ(obj("Canvas/MenuUi/Title")->transform().localPosition().y, 165);

    const std::string link = "http://127.0.0.1:8765/developer";
    Settings::get().mergeJson({{"storeLinks", {{"developerPage", link}}}});
    // Set before the button runs, so that its link is handled under headless rules.
    platform::setHeadless(true);
    menu().MoreButton();
    EXPECT_EQ(count("Open URL: " + link), 1);
    EXPECT_FALSE(platform::urlLaunchAllowed(link)); // never launched in a headless run
}

TEST_F(Menu, DeleteAllKeyOnlyWithTheDeveloperSetting) {
    PrefsStore::global().setInt("Level1", 1);
    load("MainMenu");
    press("D");
    EXPECT_EQ(PrefsStore::global().getInt("Level1"), 1);
    // The scene is not loaded again before the second press, so the setting has to take effect at
    // the key press itself.
    Settings::get().mergeJson({{"developer", {{"deleteAllKey", true}}}});
    press("D");
    Settings::get().mergeJson({{"developer", {{"deleteAllKey", false}}}});
    EXPECT_FALSE(PrefsStore::global().hasKey("Level1"));
}

TEST_F(Menu, ALevelOpensOnlyWhenTheOneBeforeHoldsExactlyOne) {
    auto levels = Pyxa_LevelScelection::levelScenes();
    ASSERT_GE(levels.size(), 3u);
    EXPECT_EQ(levels[0], "Level1");

    // Fresh: only the first level.
    auto& fresh = openSelection();
    EXPECT_EQ(openLevels(fresh), std::vector<std::string>{"Level1"});
    EXPECT_EQ(fresh.buttons()[0]->name, "Level1");
    EXPECT_TRUE(obj("Canvas/LevelSelectionUi/Panel/Pages/Content/Level2/Lock")->activeSelf());
    EXPECT_FALSE(obj("Canvas/LevelSelectionUi/Panel/Pages/Content/Level2")->getComponent<Button>()->interactable);

    // None of these equals 1, so none may open level 2. The 2 and the 11 rule out a test for "at
    // least one", the -1 a test for "not zero".
    for (int value : {0, 2, -1, 11}) {
        PrefsStore::global().setInt("Level1", value);
        EXPECT_EQ(openLevels(openSelection()), std::vector<std::string>{"Level1"}) << value;
    }
    // Removes the integer first, so that only the text is left under the key.
    PrefsStore::global().deleteKey("Level1");
    PrefsStore::global().setString("Level1", "1"); // a text is not the integer 1
    EXPECT_EQ(openLevels(openSelection()), std::vector<std::string>{"Level1"});

    // Each win opens just the next level: the 1 of Level1 opens Level2, the 1 of Level2 opens
    // Level3, and Level4 stays locked because Level3 holds nothing.
    PrefsStore::global().setInt("Level1", 1);
    PrefsStore::global().setInt("Level2", 1);
    auto& later = openSelection();
    EXPECT_EQ(openLevels(later), (std::vector<std::string>{"Level1", "Level2", "Level3"}));
    EXPECT_FALSE(obj("Canvas/LevelSelectionUi/Panel/Pages/Content/Level2/Lock")->activeSelf());

    // A button loads its level by name.
    obj("Canvas/LevelSelectionUi/Panel/Pages/Content/Level3")->getComponent<Button>()->click();
    engine->runFrames(1);
    EXPECT_EQ(engine->activeScene().name(), "Level3");
}

TEST_F(Menu, WinningStoresOneAndTheBestStarsByPar) {
    // {shots, par, stars}: at par or under 3, one over 2, more 1; par 0 (won by swipes alone) takes no
    // shot for 3 stars; a level without a par (-1) counts as par 1.
    const int cases[][3] = {{1, 1, 3}, {2, 1, 2}, {3, 1, 1}, {2, 2, 3}, {3, 2, 2}, {4, 2, 1}, {0, 2, 3},
                            {0, 0, 3}, {1, 0, 2}, {2, 0, 1}, {1, -1, 3}, {2, -1, 2}};
    for (auto& c : cases)
        EXPECT_EQ(core::starsForShots(c[0], c[1]), c[2]) << c[0] << " shots at par " << c[1];

    // Two wins of level 1 (par 1): in one shot, then in three. The key stays 1, the best stays 3; the
    // par badge shows the par-1 picture.
    for (int shots : {1, 3}) {
        load("Level1");
        engine->runFrames(1);
        EXPECT_EQ(gm().parOfLevel, 1);
        // Sets the shot count by hand, so the kills below end the level with a known result
        // without any arrow being aimed.
        gm().shotsFired = shots;
        for (auto* e : engine->findObjectsOfType<Pyxa_EnemyScript>()) e->kill();
        seconds(1.5);
        ASSERT_TRUE(hud().GameWonUi->activeSelf());
        auto* stars = hud().GameWonUi->find("Stars");
        // The panel shows the stars of this win, not the best. Three shots at par 1 are two over,
        // which gives one star, so S1 and S2 are dimmed to 0.35 while the stored best stays 3.
        EXPECT_EQ(stars->find("S1")->getComponent<Image>()->color.a, shots == 1 ? 1.0f : 0.35f);
        EXPECT_EQ(stars->find("S2")->getComponent<Image>()->color.a, shots == 1 ? 1.0f : 0.35f);
        auto* badge = hud().GameWonUi->find("Par")->getComponent<Image>();
        ASSERT_TRUE(badge->sprite.get());
        EXPECT_EQ(badge->sprite.path, "UI/par1");
        EXPECT_EQ(PrefsStore::global().getInt("Level1"), 1);
        EXPECT_EQ(core::bestStars("Level1"), 3);
    }
    auto& s = openSelection();
    EXPECT_EQ(openLevels(s), (std::vector<std::string>{"Level1", "Level2"}));
    EXPECT_TRUE(obj("Canvas/LevelSelectionUi/Panel/Pages/Content/Level1/Stars")->activeSelf());
    // Level 2 is open but not yet won, so it has no stars to show.
    EXPECT_FALSE(obj("Canvas/LevelSelectionUi/Panel/Pages/Content/Level2/Stars")->activeSelf());
}

TEST_F(Menu, TheLoadingPanelOpensWhatLevelLoadHoldsTwoSecondsLater) {
    openSelection();
    obj("Canvas/LevelSelectionUi/Panel/InfiniteButton")->getComponent<Button>()->click();
    EXPECT_EQ(PrefsStore::global().getString("LevelLoad"), "InfiniteMode");
    EXPECT_TRUE(shown("Canvas/LoadingUi"));
    EXPECT_FALSE(shown("Canvas/LevelSelectionUi"));
    EXPECT_EQ(count("InfiniteMode"), 1); // the name is logged when the panel shows

    // The name is read when the delay ends; paused time holds the delay.
    PrefsStore::global().setString("LevelLoad", "Level2");
    // Only scaled time counts: 1.0 s here, nothing during the five seconds at scale 0, then 0.95 s
    // make 1.95 s and the menu is still up. The last 0.1 s brings it to 2.05 s, past the delay.
    seconds(1.0);
    Time::setTimeScale(0);
    seconds(5);
    EXPECT_EQ(engine->activeScene().name(), "MainMenu");
    Time::setTimeScale(1);
    seconds(0.95);
    EXPECT_EQ(engine->activeScene().name(), "MainMenu");
    seconds(0.1);
    EXPECT_EQ(engine->activeScene().name(), "Level2");
}

TEST_F(Menu, HelpShowsOnlyInItsLevelAndHidesOnTheOutcome) {
    load("Level1");
    engine->runFrames(1);
    EXPECT_TRUE(shown("HelpAim"));
    // The level 3 overlay hides itself anywhere else.
    GameObject* friendHelp = instantiate(TemplateRef("HelpFriend"));
    // No frame has run since instantiate, so the overlay must already be hidden when that call
    // returns.
    EXPECT_FALSE(friendHelp->activeSelf());

    // Each outcome gets a freshly loaded level, because the overlay is already hidden after the
    // first one.
    for (bool lose : {false, true}) {
        load("Level3");
        engine->runFrames(1);
        ASSERT_TRUE(shown("HelpFriend"));
        (lose ? gm().GameOver : gm().gamewin) = true;
        engine->runFrames(1);
        EXPECT_FALSE(shown("HelpFriend")) << (lose ? "lost" : "won");
    }
}

TEST_F(Menu, EscapeInALevelPausesResumesAndLeavesAnOutcome) {
    load("Level1");
    engine->runFrames(1);
    press("Escape");
    EXPECT_TRUE(hud().PauseUi->activeSelf());
    EXPECT_EQ(Time::timeScale(), 0);
    // The key has to work at time scale 0, or a paused level could not be resumed.
    press("Escape");
    EXPECT_FALSE(hud().PauseUi->activeSelf());
    EXPECT_EQ(Time::timeScale(), 1);
    // Once this has been called, the same key no longer pauses but goes back to the main menu.
    hud().Active();
    press("Escape");
    EXPECT_EQ(engine->activeScene().name(), "MainMenu");
}

TEST_F(Menu, InfiniteModeBringsTargetsBackAndNeverRunsDry) {
    load("InfiniteMode");
    engine->runFrames(2);
    int enemies = gm().BadPeopleInScene;
    ASSERT_GT(enemies, 0);
    auto* rules = engine->findObjectOfType<Pyxa_InfiniteMode>();
    for (int round = 1; round <= 2; ++round) {
        // Dead targets are skipped, so each one is killed once per round and the score stays
        // predictable.
        for (auto* e : engine->findObjectsOfType<Pyxa_EnemyScript>())
            if (!e->IsDead) e->kill();
        engine->runFrames(1);
        // The count is full again after one frame, while the targets themselves get two seconds to
        // come back.
        EXPECT_EQ(gm().BadPeopleInScene, enemies);
        seconds(2);
        int alive = 0;
        for (auto* e : engine->findObjectsOfType<Pyxa_EnemyScript>()) alive += e->IsDead ? 0 : 1;
        EXPECT_EQ(alive, enemies) << "round " << round;
        // One point per target, added up over the rounds: with three targets it would be 3, then
        // 6.
        EXPECT_EQ(rules->score, enemies * round);
        EXPECT_FALSE(hud().GameWonUi->activeSelf());
    }
    EXPECT_EQ(PrefsStore::global().getInt("inf_Score"), enemies * 2);
    // An empty quiver is filled up to arrowsFloor within one frame.
    gm().KnifeOfLevel = 0;
    engine->runFrames(1);
    EXPECT_EQ(gm().KnifeOfLevel, rules->arrowsFloor);
}

TEST_F(Menu, NineLevelsMakeTwoPagesThatSnapAndMarkTheirDot) {
    // Nine levels before the menu scenes, whatever the shipped list holds.
    auto list = engine->buildList();
    // Level9 has six characters and stays; Level10 has seven, reads as 10 and goes. A longer name
    // that starts with "Level" must go on with a digit, since stoi throws otherwise.
    std::erase_if(list, [](const SceneEntry& s) {
        return s.name.rfind("Level", 0) == 0 && s.name.size() > 6 && std::stoi(s.name.substr(5)) > 9;
    });
    // Looked up after the erase, which would have invalidated the iterator.
    auto menuAt = std::find_if(list.begin(), list.end(), [](const SceneEntry& s) { return s.name == "MainMenu"; });
    // insert returns the new entry, so std::next leads back to MainMenu. That keeps the iterator
    // valid when the vector grows and puts the added levels before the menu in rising order.
    for (int n = 4; n <= 9; ++n)
        if (engine->sceneIndex("Level" + std::to_string(n)) < 0) // until the showcase levels are listed
            menuAt = std::next(list.insert(menuAt, SceneEntry{"Level" + std::to_string(n), "Level1.json"}));
    // Must come before openSelection, as the level buttons are made from this list.
    engine->setBuildList(list);

    auto& s = openSelection();
    ASSERT_EQ(s.buttons().size(), 9u);
    EXPECT_EQ(s.pageCount(), 2);
    EXPECT_EQ(s.buttons()[8]->name, "Level9");
    // Index 6 is the seventh level; with six to a page it is the first of page two, and the other
    // two follow it.
    EXPECT_GT(s.buttons()[6]->transform().localPosition().x, 800); // the second page
    auto* snap = obj("Canvas/LevelSelectionUi/Panel/Pages")->getComponent<ScrollRectSnap>();
    // Snap points are normalized scroll positions, so two pages lie at the two ends, 0 and 1.
    EXPECT_EQ(snap->points, (std::vector<float>{0, 1}));
    GameObject* dots = obj("Canvas/LevelSelectionUi/Panel/Dots");
    ASSERT_EQ(dots->childCount(), 2u);
    auto dotAlpha = [&](size_t i) { return dots->child(i)->getComponent<Image>()->color.a; };
    EXPECT_EQ(dotAlpha(0), 1.0f);

    // A drag by the pointer past the middle settles on the second page.
    seconds(1.1); // the title tween is over
    Vec2 c = obj("Canvas/LevelSelectionUi/Panel/Pages")->getComponent<RectTransform>()->screenCenter();
    Input::queue({InputEvent::Kind::PointerDown, c + Vec2{250, 0}});
    engine->runFrames(1);
    // Ten steps of 50 pixels lead from 250 right of the centre to 250 left of it, and the release
    // below happens at that same last point.
    for (int i = 1; i <= 10; ++i) {
        Input::queue({InputEvent::Kind::PointerMove, c + Vec2{250 - 50.0f * i, 0}});
        engine->runFrames(1);
    }
    Input::queue({InputEvent::Kind::PointerUp, c + Vec2{-250, 0}});
    seconds(2);
    auto* view = obj("Canvas/LevelSelectionUi/Panel/Pages")->getComponent<ScrollRect>();
    // Two seconds after the release the view has to rest on the page itself, not merely near it.
    EXPECT_NEAR(view->horizontalNormalizedPosition(), 1.0f, 1e-3f);
    EXPECT_EQ(dotAlpha(1), 1.0f);
    EXPECT_LT(dotAlpha(0), 1.0f);
}
