// Level start, the win and loss timing, pausing, and the every-fifth-time interstitial counters.
#include "GameFixture.h"
#include "engine/render/SpriteRenderer.h"
#include "objects/Pyxa_BombScript.h"

#include <fstream>

using namespace eng;

// Plays level scenes through the fixture and checks when and how a level ends. Most tests load a
// scene, run a frame so that its components start, force an outcome by killing the enemy or
// emptying the three counters, and then step time to either side of the expected moment. A win
// shows about one second after the last death, a loss about two seconds after the counters run
// out. Results are read from the panels, the gm() flags, the saved prefs and the log. enemy()
// looks the object up on each call and needs a loaded scene that holds one.
struct Outcome : test::GameFixture {
    bool won() { return hud().GameWonUi->activeSelf(); }
    bool lost() { return hud().GameOverUi->activeSelf(); }
    Pyxa_EnemyScript& enemy() { return *engine->find("Enemy")->getComponent<Pyxa_EnemyScript>(); }
    // Sets the counters without throwing anything, so nothing is in flight that could hold the
    // loss back.
    void spendAll() { gm().KnifeOfLevel = gm().BaloonOfLevel = gm().BombOfLevel = 0; }
};

// With no enemy to kill the win is due from the start, so the delay can be bracketed: no panel
// after 0.9 seconds, a panel by 1.1.
TEST_F(Outcome, LevelStartTakesTheRecordAndReplacesAnAuthoredHud) {
    load("NoEnemies");
    engine->runFrames(1);
    // Exactly one rules out both a missing HUD and an authored one left beside the new one.
    EXPECT_EQ(engine->findObjectsOfType<Pyxa_InGameUI>().size(), 1u);
    EXPECT_EQ(engine->findObjectsOfType<Pyxa_SoundControl>().size(), 1u);
    EXPECT_EQ(gm().KnifeOfLevel, 3); // record 2 of GameData
    EXPECT_EQ(gm().BadPeopleInScene, 0);
    EXPECT_TRUE(gm().IsKnife); // the HUD's start chose the first available kind
    seconds(0.9);
    EXPECT_FALSE(won());
    seconds(0.2);
    EXPECT_TRUE(won());
    EXPECT_TRUE(gm().gamewin);
    EXPECT_EQ(PrefsStore::global().getInt("Level2"), 1);
}

// Both endings are due here, the win after about one second and the loss after about two. The
// second wait ends at 2.55 seconds, late enough for a loss to have shown.
TEST_F(Outcome, LastArrowKillingTheLastEnemyShowsOnlyTheWonPanel) {
    load("Open");
    engine->runFrames(1);
    spendAll();
    enemy().kill();
    seconds(1.05);
    EXPECT_TRUE(won());
    seconds(1.5); // the loss's delayed call turns into a win, which finds the panel shown
    EXPECT_TRUE(won());
    EXPECT_FALSE(lost());
    EXPECT_FALSE(gm().GameOver);
}

TEST_F(Outcome, LossAfterTwoSecondsThenALateDeathStillWins) {
    load("Open");
    engine->runFrames(1);
    spendAll();
    seconds(1.9);
    EXPECT_FALSE(lost());
    seconds(0.2);
    EXPECT_TRUE(lost());
    EXPECT_TRUE(gm().GameOver);
    // At 60 frames a second 2.1 seconds make about 126 frames, so the bound leaves some slack.
    EXPECT_GE(count("False  0  1"), 110) << "the loss test logs every frame while it holds";
    enemy().kill();
    seconds(2.1);
    EXPECT_TRUE(won());
    // The win does not hide the loss panel, so both are active when the click below is made.
    EXPECT_TRUE(lost());
    EXPECT_EQ(PrefsStore::global().getInt("Level1"), 1);
    // The won panel is in front: its Next button takes the click.
    click("Canvas/WonPanel/NextButton");
    seconds(0.5);
    EXPECT_EQ(engine->activeScene().name(), "Level2");
}

// One enemy was counted and two die: without a floor the count would go to 1 - 2 = -1, and the HUD
// would print it.
TEST_F(Outcome, MoreDeathReportsThanCountedEnemiesShowNoneLeft) {
    load("Open");
    engine->runFrames(1);
    // An enemy that appeared after the count was taken.
    auto* late = engine->createObject("LateEnemy")->addComponent<Pyxa_EnemyScript>();
    engine->runFrames(1);
    enemy().kill();
    late->kill();
    engine->runFrames(2);
    EXPECT_EQ(gm().BadPeopleInScene, 0);
    EXPECT_EQ(hud().ScoreText->text(), "0");
}

TEST_F(Outcome, AThrownBombPostponesTheLoss) {
    load("Open");
    engine->runFrames(1);
    spendAll();
    GameObject* b = engine->createObject("Bomb");
    gm().bombs.emplace_back(b->addComponent<Pyxa_BombScript>());
    // Far longer than the roughly five seconds this test runs, so the bomb goes only when it is
    // destroyed below.
    b->getComponent<Pyxa_BombScript>()->DelayTime = 100;
    // Longer than the two-second loss delay, so without the bomb the panel would be up by now.
    seconds(3);
    EXPECT_FALSE(lost());
    destroy(b);
    engine->runFrames(1);
    EXPECT_TRUE(gm().bombs.empty());
    seconds(2.1);
    EXPECT_TRUE(lost());
}

TEST_F(Outcome, PausingFreezesFadesAndThePendingOutcome) {
    load("Open");
    engine->runFrames(1);
    enemy().kill();
    spendAll();
    seconds(0.5);
    float x = hud().x;
    float a = enemy().a;
    hud().PauseButton();
    EXPECT_EQ(Time::timeScale(), 0);
    EXPECT_TRUE(hud().PauseUi->activeSelf());
    EXPECT_FALSE(hud().LevelModeHUD->activeSelf());
    // Would outlast both the win and the loss delay if paused time counted.
    seconds(5);
    EXPECT_FALSE(won());
    EXPECT_FALSE(lost());
    // Exact float equality is intended: at time scale 0 the fades must not move at all.
    EXPECT_EQ(hud().x, x);
    EXPECT_EQ(enemy().a, a);
    hud().Resume();
    // 0.5 seconds before the pause and 0.6 after it make 1.1, so the win shows only if the time
    // before the pause still counts.
    seconds(0.6);
    EXPECT_TRUE(won());
    EXPECT_LT(enemy().a, a);
}

TEST_F(Outcome, EnemyFadeOutDeactivatesItAndStopsAtAPoppedBalloon) {
    load("Open");
    engine->runFrames(1);
    GameObject* b1 = engine->createObject("Baloon1");
    GameObject* b2 = engine->createObject("Baloon2");
    GameObject* b3 = engine->createObject("Baloon3");
    enemy().connectedbaloons = {Ref<GameObject>(b1), Ref<GameObject>(b2), Ref<GameObject>(b3)};
    destroy(b2); // already popped
    // Lets the removal finish, so the second reference is already empty when the fade reaches the
    // balloons.
    engine->runFrames(1);
    enemy().kill();
    // Six sprite parts: about 30 / 6 = 5 seconds.
    seconds(4.5);
    EXPECT_TRUE(engine->find("Enemy")->activeSelf());
    // Now at 5.5 seconds, half a second past the expected end, as the check before was half a
    // second ahead of it.
    seconds(1.0);
    EXPECT_FALSE(engine->find("Enemy")->activeSelf());
    EXPECT_EQ(engine->find("Baloon1"), nullptr);
    EXPECT_NE(engine->find("Baloon3"), nullptr);
}

TEST_F(Outcome, EveryFifthEndOfGameAsksForAnInterstitial) {
    GameObject* services = engine->createObject("Services");
    auto* bz = services->addComponent<BaseZandro>();
    engine->runFrames(1); // its start keeps it across loads
    for (int i = 1; i <= 10; ++i) {
        load("Open");
        engine->runFrames(1);
        spendAll();
        seconds(2.1);
        ASSERT_TRUE(lost());
        // Integer division over the whole log: 0 up to the fourth loss, 1 from the fifth to the
        // ninth, 2 at the tenth.
        EXPECT_EQ(count("EndgameAds"), i / 5) << "after game over " << i;
    }
    // The counter starts at 1, so ten losses bring it to 11.
    EXPECT_EQ(bz->endgameCount, 11);
    EXPECT_EQ(BaseZandro::Instance, bz);
    // Restart and home share the other counter; the fifth press asks.
    bz->restartCount = 4;
    load("Open");
    engine->runFrames(1);
    hud().Restart();
    EXPECT_EQ(count("RestartAds"), 0);
    engine->runFrames(1);
    hud().Restart(); // the fifth press asks
    EXPECT_EQ(count("RestartAds"), 1);
    EXPECT_EQ(bz->restartCount, 6);
}

TEST_F(Outcome, HomeFromThePausePanelChangesNothingWhenTheLevelCannotBeLeft) {
    GameObject* services = engine->createObject("Services");
    auto* bz = services->addComponent<BaseZandro>();
    engine->runFrames(1);
    // At 5 a press that went through would log a request and move the counter to 6, so both checks
    // below would notice it.
    bz->restartCount = 5;
    // auto makes a copy, so the engine keeps its own list until setBuildList.
    auto list = engine->buildList(); // a build list without "MainMenu"
    std::erase_if(list, [](const SceneEntry& s) { return s.name == "MainMenu"; });
    engine->setBuildList(list);
    load("Open");
    engine->runFrames(1);
    hud().PauseButton();
    click("Canvas/PausePanel/HomeButton");
    engine->runFrames(1);
    EXPECT_EQ(Time::timeScale(), 0);
    EXPECT_TRUE(hud().PauseUi->activeSelf());
    EXPECT_EQ(bz->restartCount, 5);
    EXPECT_EQ(count("RestartAds"), 0);
    EXPECT_EQ(engine->activeScene().name(), "Level1");
}

TEST_F(Outcome, RestartReadsTheSceneFileAgain) {
    const std::string file = dataDir + "/Authoring.json";
    // Writes the Open fixture with another enemy position and scene name. If either text is
    // missing, find gives npos and replace throws, so a changed fixture cannot pass unnoticed.
    auto write = [&](float enemyX) {
        std::ifstream in(std::string(QUIVER_TEST_DATA) + "/game/fixtures/Open.json");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::string at = "\"position\": [6, -10.3]";
        text.replace(text.find(at), at.size(), "\"position\": [" + std::to_string(enemyX) + ", -10.3]");
        text.replace(text.find("\"Level1\""), 8, "\"Authoring\""); // a name the build list does not know
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is loaded.
        std::ofstream(file) << text;
    };
    write(6);
    engine->loadSceneNow(file);
    engine->runFrames(1);
    write(-2); // edited while it runs
    hud().Restart();
    engine->runFrames(2);
    EXPECT_EQ(engine->activeScene().name(), "Authoring");
    EXPECT_NEAR(engine->find("Enemy")->transform().position().x, -2, 1e-3);
}
