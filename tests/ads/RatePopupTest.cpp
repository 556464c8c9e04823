// The rate popup of the main menu, as the shipped scene holds it: opened on a return from a level
// when the countdown is due, its stars and options, and the review panel.
#include "AdsFixture.h"
#include "ads/RateController.h"
#include "ads/ScreenServices.h"
#include "menus/Pyxa_MainMenu.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "storage/PrefsEnscrypt.h"

using namespace eng;

namespace {

const Color kYellow{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};

struct RatePopup : test::AdsFixture {
    BaseZandro* bz = nullptr;

    void SetUp() override {
        test::AdsFixture::SetUp();
        ScreenServices::setReturningFromLevel(false); // levels of earlier tests
        bz = engine->createObject("Services")->addComponent<BaseZandro>();
        engine->loadBuildList(engine->assetsDir() + "/build.json");
        engine->runFrames(1); // started: it survives scene loads
    }
    // The main menu, entered from a level or not.
    void openMenu(bool fromLevel) {
        if (fromLevel) {
            engine->createObject("Level")->addComponent<ScreenServices>()->isLevel = true;
            engine->runFrames(1);
        }
        engine->loadSceneNow("MainMenu");
        seconds(0.5);
    }
    GameObject* find(const std::string& path) { return engine->find(path); }
    RateController* popup() { return find("Canvas/RatePopup")->getComponent<RateController>(); }
    bool shown(const std::string& path) {
        GameObject* o = find(path);
        return o && o->activeInHierarchy();
    }
    int litStars() {
        int n = 0;
        for (auto& s : popup()->stars)
            n += s->getComponent<Image>()->color == kYellow ? 1 : 0;
        return n;
    }
    void pressEscape() {
        Input::queue({InputEvent::Kind::KeyDown, {}, "Escape"});
        engine->runFrames(1);
        Input::queue({InputEvent::Kind::KeyUp, {}, "Escape"});
        engine->runFrames(1);
    }
    void clickStar(int i) { popup()->stars.at(i)->click(); }
    std::string countdown() { return PrefsEnscrypt::GetStringData(BaseZandro::kCountKey, "<none>"); }
    bool promptOn() { return PrefsEnscrypt::GetStringData(BaseZandro::kShowRateKey, "true") == "true"; }
    int storeOpened() { return count("Open URL: market://details?id=org.example.test"); }
};

} // namespace

TEST_F(RatePopup, OpensOnAReturnFromALevelWhenTheCountdownIsDue) {
    PrefsEnscrypt::SetStringData(BaseZandro::kCountKey, "2");
    openMenu(false); // the first visit is not a return: the countdown is not read
    EXPECT_FALSE(shown("Canvas/RatePopup"));
    EXPECT_EQ(countdown(), "2");

    openMenu(true);
    EXPECT_FALSE(shown("Canvas/RatePopup"));
    EXPECT_EQ(countdown(), "1");

    openMenu(true);
    ASSERT_TRUE(shown("Canvas/RatePopup"));
    EXPECT_EQ(countdown(), "0");
    Vec2 scale = popup()->_myBorder->transform().localScale();
    EXPECT_FLOAT_EQ(scale.x, 1.0f); // grown in, then OnCompleteShow
    EXPECT_EQ(litStars(), 0);
}

TEST_F(RatePopup, StarsLightUpToTheTouchedOneAndHighRatingsOpenTheStore) {
    struct Case {
        std::vector<int> touched;
        int lit;
        bool review;
        int store;
        bool rated;
    } cases[] = {
        {{2}, 3, true, 0, false},
        {{3}, 4, false, 1, true},
        {{4, 1}, 5, true, 1, true}, // a lower rating after a higher one unlights nothing
        {{0}, 1, true, 0, false},
    };
    for (auto& c : cases) {
        PrefsStore::global().deleteAll();
        lines.clear();
        openMenu(false);
        popup()->gameObject().setActive(true);
        for (int t : c.touched)
            clickStar(t);
        std::string what = "first touch " + std::to_string(c.touched[0]);
        EXPECT_EQ(litStars(), c.lit) << what;
        EXPECT_EQ(shown("Canvas/RateReviewPanel"), c.review) << what;
        EXPECT_EQ(storeOpened(), c.store) << what;
        EXPECT_EQ(PrefsStore::global().getString("Rated"), c.rated ? "Rated" : "") << what;
        EXPECT_FALSE(promptOn()) << what; // every rating switches the prompt off
        EXPECT_TRUE(shown("Canvas/RatePopup")) << what;
    }
}

TEST_F(RatePopup, TheOptionsAnswerTheFacadeAndOnlyTheCloseButtonClosesIt) {
    openMenu(false);
    RateController* p = popup();
    p->gameObject().setActive(true);
    p->BtnClick(0); // later
    EXPECT_EQ(countdown(), "5");
    EXPECT_TRUE(promptOn());
    p->BtnClick(7); // not an option
    p->BtnClick(2); // never
    EXPECT_FALSE(promptOn());
    EXPECT_EQ(storeOpened(), 0);
    p->BtnClick(1); // rate now
    EXPECT_EQ(storeOpened(), 1);
    EXPECT_TRUE(shown("Canvas/RatePopup"));

    pressEscape();
    EXPECT_TRUE(shown("Canvas/RatePopup")); // Escape does not close the rate prompt

    clickStar(1);
    ASSERT_TRUE(shown("Canvas/RateReviewPanel"));
    find("Canvas/RatePopup/Frame/CloseButton")->getComponent<Button>()->click();
    EXPECT_FALSE(shown("Canvas/RatePopup"));
    EXPECT_TRUE(shown("Canvas/RateReviewPanel")); // it stays until closed itself
    pressEscape();
    EXPECT_FALSE(shown("Canvas/RateReviewPanel"));
}

TEST_F(RatePopup, LaterAndNeverCloseItThroughTheirBindingsAndEscapeStaysInThePrompt) {
    openMenu(false);
    auto* menu = find("Canvas")->getComponent<Pyxa_MainMenu>();
    for (const char* option : {"LaterButton", "NeverButton"}) {
        popup()->gameObject().setActive(true);
        pressEscape();
        EXPECT_TRUE(shown("Canvas/RatePopup")) << option;
        EXPECT_EQ(menu->shownPanel(), "menu") << option << ": Escape on the prompt reaches nothing under it";
        find(std::string("Canvas/RatePopup/Frame/") + option)->getComponent<Button>()->click();
        EXPECT_FALSE(shown("Canvas/RatePopup")) << option;
    }
    EXPECT_FALSE(promptOn()); // never, after later
    pressEscape();
    EXPECT_EQ(menu->shownPanel(), "exit"); // with the prompt gone Escape is the menu's again
}
