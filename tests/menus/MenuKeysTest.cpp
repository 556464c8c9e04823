// Keys, gamepads and the pointer on the menus: focus through the panels (onto a locked level too), the
// shop's way back, the settings panel and its confirmation, a locked level's answer, and the ways the
// level pages turn.
#include "MenuFixture.h"
#include "../support/Headless.h"
#include "core/AudioSettings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Focus.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "menus/ScrollRectSnap.h"
#include "menus/SettingsPanel.h"

using namespace eng;

namespace {

struct MenuKeys : test::MenuFixture {
    Selectable* widget(const std::string& path) { return obj(path)->getComponent<Selectable>(); }
    void pad(const std::string& b) {
        Input::queue({InputEvent::Kind::PadDown, {}, b});
        engine->runFrames(1);
        Input::queue({InputEvent::Kind::PadUp, {}, b});
        engine->runFrames(1);
    }
    // Nine levels before the menu scenes: two pages of six.
    Pyxa_LevelScelection& twoPages() {
        auto list = engine->buildList();
        std::erase_if(list, [](const SceneEntry& s) {
            return s.name.rfind("Level", 0) == 0 && s.name.size() > 6 && std::stoi(s.name.substr(5)) > 9;
        });
        engine->setBuildList(list);
        auto& s = openSelection();
        seconds(1.1); // the title's entrance is over
        return s;
    }
    ScrollRectSnap& snap() { return *obj("Canvas/LevelSelectionUi/Panel/Pages")->getComponent<ScrollRectSnap>(); }
};

} // namespace

TEST_F(MenuKeys, KeysAndThePadWalkTheMenuIntoALevelAndBack) {
    load("MainMenu");
    seconds(1.1); // the play button has dropped in
    EXPECT_FALSE(Focus::shown());
    press("Down"); // the first key shows the focus on the play button
    EXPECT_EQ(Focus::focused(), widget("Canvas/MenuUi/PlayButton"));
    EXPECT_GT(Focus::frameRect().w, 0);
    press("Down");
    EXPECT_EQ(Focus::focused(), widget("Canvas/MenuUi/MoreButton"));
    press("Left");
    EXPECT_EQ(Focus::focused(), widget("Canvas/MenuUi/ShopButton"));
    pad("dpup");
    EXPECT_EQ(Focus::focused(), widget("Canvas/MenuUi/PlayButton"));
    pad("a");
    ASSERT_EQ(menu().shownPanel(), "levelSelection");
    engine->runFrames(1);
    press("Right"); // shows the focus on the first level
    EXPECT_EQ(Focus::focused(), widget("Canvas/LevelSelectionUi/Panel/Pages/Content/Level1"));
    press("Right"); // level 2 is locked and still takes the focus: a press there answers as a click does
    EXPECT_EQ(Focus::focused(), widget("Canvas/LevelSelectionUi/Panel/Pages/Content/Level2"));
    press("Return");
    pad("a");
    EXPECT_EQ(count("Locked: Level2"), 2);
    EXPECT_EQ(engine->activeScene().name(), "MainMenu");
    pad("b");
    EXPECT_EQ(menu().shownPanel(), "menu");
    // A pointer user sees no frame.
    click("Canvas/MenuUi/ShopButton");
    EXPECT_FALSE(Focus::shown());
}

TEST_F(MenuKeys, TheShopHasAWayBackForThePointerAndForEscape) {
    load("MainMenu");
    engine->runFrames(1);
    click("Canvas/MenuUi/ShopButton");
    EXPECT_EQ(menu().shownPanel(), "shop");
    ASSERT_TRUE(shown("Canvas/Shop/Panel"));
    click("Canvas/Shop/Panel/Frame/BackButton");
    EXPECT_EQ(menu().shownPanel(), "menu");
    EXPECT_FALSE(shown("Canvas/Shop/Panel"));
    click("Canvas/MenuUi/ShopButton");
    press("Escape");
    EXPECT_FALSE(shown("Canvas/Shop/Panel"));
    EXPECT_TRUE(shown("Canvas/MenuUi"));
}

TEST_F(MenuKeys, SettingsSurviveARestart) {
    std::string input = std::string(QUIVER_TEST_DATA) + "/menus/fixtures/SettingsByKeys.json";
    auto first = test::runResult("--scene MainMenu --seconds 3 --input " + input, dataDir);
    ASSERT_FALSE(first.is_null());
    EXPECT_EQ(first["menu"]["panel"], "settings");
    auto again = test::runResult("--scene MainMenu --seconds 0.5", dataDir);
    ASSERT_FALSE(again.is_null());
    auto s = again["menu"]["settings"];
    EXPECT_NEAR(s["soundVolume"].get<double>(), 0.7, 1e-4);
    EXPECT_NEAR(s["musicVolume"].get<double>(), 0.5, 1e-4);
    EXPECT_TRUE(s["fullscreen"].get<bool>());
}

TEST_F(MenuKeys, VolumesReachTheSourcesAndResetAsksFirst) {
    PrefsStore::global().setInt("Level1", 1);
    load("MainMenu");
    engine->runFrames(1);
    click("Canvas/MenuUi/SettingsButton");
    ASSERT_EQ(menu().shownPanel(), "settings");
    seconds(0.4); // grown in
    auto* music = obj("Canvas/SettingsPanel/Frame/MusicVolume")->getComponent<Slider>();
    // A press on the slider's left quarter sets a quarter volume, which the music follows.
    auto* rt = music->gameObject().getComponent<RectTransform>();
    SDL_FRect r = rt->screenRect();
    Vec2 at{r.x + r.w * 0.25f, r.y + r.h / 2};
    Input::queue({InputEvent::Kind::PointerDown, at, {}});
    engine->runFrames(1);
    Input::queue({InputEvent::Kind::PointerUp, at, {}});
    engine->runFrames(2);
    EXPECT_NEAR(audio::musicVolume(), 0.25f, 0.011f);
    auto* source = obj("Music")->getComponent<MusicPlayer>()->source.get();
    ASSERT_NE(source, nullptr);
    EXPECT_NEAR(source->volumeScale(), 0.25f, 0.011f);

    click("Canvas/SettingsPanel/Frame/ResetButton");
    ASSERT_TRUE(shown("Canvas/SettingsPanel/Confirm"));
    press("Escape"); // closes the question only; the progress stays
    EXPECT_FALSE(shown("Canvas/SettingsPanel/Confirm"));
    EXPECT_TRUE(shown("Canvas/SettingsPanel"));
    EXPECT_EQ(PrefsStore::global().getInt("Level1", 0), 1);
    click("Canvas/SettingsPanel/Frame/ResetButton");
    click("Canvas/SettingsPanel/Confirm/Panel/YesButton");
    EXPECT_FALSE(PrefsStore::global().hasKey("Level1"));
    EXPECT_EQ(count("Progress reset"), 1);
    engine->runFrames(1);
    EXPECT_EQ(menu().shownPanel(), "menu") << "the menu is built again, its levels locked";
}

TEST_F(MenuKeys, ThePausePanelOpensTheSettingsAndEscapeClosesThemFirst) {
    load("Level1");
    engine->runFrames(2);
    press("Escape");
    ASSERT_TRUE(hud().PauseUi->activeSelf());
    click("Canvas/PausePanel/SettingsButton");
    ASSERT_TRUE(shown("Canvas/SettingsPanel"));
    press("Escape");
    EXPECT_FALSE(shown("Canvas/SettingsPanel"));
    EXPECT_TRUE(hud().PauseUi->activeSelf()) << "the pause panel under it stays";
}

TEST_F(MenuKeys, ALockedLevelShakesAndFlashesItsPadlock) {
    auto& s = openSelection();
    seconds(1.1);
    GameObject* level2 = s.buttons().at(1).get();
    GameObject* lock = level2->find("Lock");
    Vec2 rest = level2->transform().localPosition();
    click("Canvas/LevelSelectionUi/Panel/Pages/Content/Level2");
    EXPECT_EQ(level2->getComponent<Pyxa_LevelUnlock>()->refusals(), 1);
    EXPECT_EQ(count("Locked: Level2"), 1);
    EXPECT_GT(lock->transform().localScale().x, 1.05f);
    EXPECT_NE(level2->transform().localPosition().x, rest.x);
    seconds(0.6);
    EXPECT_FLOAT_EQ(lock->transform().localScale().x, 1);
    EXPECT_FLOAT_EQ(level2->transform().localPosition().x, rest.x);
    EXPECT_EQ(engine->activeScene().name(), "MainMenu");
    // An open level takes no such answer.
    click("Canvas/LevelSelectionUi/Panel/Pages/Content/Level1");
    EXPECT_EQ(count("Locked: Level1"), 0);
}

TEST_F(MenuKeys, PagesTurnOnAWheelStepAKeyADotAFlickAndTheFocus) {
    auto& s = twoPages();
    ASSERT_EQ(s.pageCount(), 2);
    auto settle = [&] { seconds(1.5); };
    Input::queue({InputEvent::Kind::Wheel, {}, {}, -1});
    settle();
    EXPECT_EQ(s.currentPage(), 1) << "wheel towards the player";
    press("PageUp");
    settle();
    EXPECT_EQ(s.currentPage(), 0);
    Vec2 dot = obj("Canvas/LevelSelectionUi/Panel/Dots")->child(1)->getComponent<RectTransform>()->screenCenter();
    Input::queue({InputEvent::Kind::PointerDown, dot});
    engine->runFrames(1);
    Input::queue({InputEvent::Kind::PointerUp, dot});
    settle();
    EXPECT_EQ(s.currentPage(), 1) << "the second dot";
    pad("leftshoulder");
    settle();
    EXPECT_EQ(s.currentPage(), 0);

    // A flick: 80 pixels to the left in three frames turns the page though it ends nearer the first.
    Vec2 c = obj("Canvas/LevelSelectionUi/Panel/Pages")->getComponent<RectTransform>()->screenCenter();
    Input::queue({InputEvent::Kind::PointerDown, c});
    engine->runFrames(1);
    for (int i = 1; i <= 3; ++i) {
        Input::queue({InputEvent::Kind::PointerMove, c - Vec2{26.7f * i, 0}});
        engine->runFrames(1);
    }
    Input::queue({InputEvent::Kind::PointerUp, c - Vec2{80, 0}});
    settle();
    EXPECT_EQ(s.currentPage(), 1) << "flick";
    // The same distance dragged slowly goes back to the nearest page.
    Input::queue({InputEvent::Kind::PointerDown, c});
    engine->runFrames(1);
    for (int i = 1; i <= 40; ++i) {
        Input::queue({InputEvent::Kind::PointerMove, c + Vec2{2.0f * i, 0}});
        engine->runFrames(1);
    }
    Input::queue({InputEvent::Kind::PointerUp, c + Vec2{80, 0}});
    settle();
    EXPECT_EQ(s.currentPage(), 1) << "slow drag";

    // Moving the focus onto a level of the other page turns to it.
    for (int n = 1; n <= 6; ++n)
        PrefsStore::global().setInt("Level" + std::to_string(n), 1);
    load("MainMenu");
    menu().PlayButton();
    engine->runFrames(2);
    auto& again = *engine->findObjectOfType<Pyxa_LevelScelection>();
    Focus::setFocused(again.buttons().at(5)->getComponent<Button>()); // level 6, last of page one
    engine->runFrames(1);
    press("Right");
    settle();
    EXPECT_EQ(Focus::focused(), again.buttons().at(6)->getComponent<Button>());
    EXPECT_EQ(again.currentPage(), 1) << "focus";
}
