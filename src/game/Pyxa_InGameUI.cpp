#include "Pyxa_InGameUI.h"

#include "Pyxa_GameManager.h"
#include "ads/BaseZandro.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/io/PrefsStore.h"
#include "engine/ui/Image.h"

QUIVER_COMPONENT(Pyxa_InGameUI)
QUIVER_COMPONENT(Pyxa_LevelComplete)
QUIVER_COMPONENT(Pyxa_GameOver)
QUIVER_COMPONENT(Pyxa_Stats)

using namespace eng;

namespace {
void setShown(const Ref<GameObject>& o, bool on) {
    if (o) o->setActive(on);
}
void highlight(const Ref<GameObject>& o, float alpha) {
    if (!o) return;
    if (auto* img = o->getComponent<Image>()) img->color = Color{1, 1, 1, alpha};
}
void setLabel(const Ref<Text>& t, int v) {
    if (t) t->setText(std::to_string(v));
}
// A direct level start has no services singleton: then no advert is asked for.
void interstitial(AdsNameSpace placement, InterstitalCallback cb) {
    if (BaseZandro::Instance) BaseZandro::Instance->ShowInterstitial(placement, std::move(cb));
}
} // namespace

void Pyxa_InGameUI::awake() {
    setShown(LevelModeHUD, true);
    setShown(GameOverUi, false);
    setShown(PauseUi, false);
    setShown(GameWonUi, false);
    gameManager = findObjectOfType<Pyxa_GameManager>();
}

void Pyxa_InGameUI::start() {
    Pyxa_GameManager* gm = gameManager.get();
    if (!gm) return;
    if (gm->KnifeOfLevel >= 1) ArrowButton();
    else if (gm->BombOfLevel >= 1) BombButton();
    else if (gm->BaloonOfLevel >= 1) BaloonButton();
}

void Pyxa_InGameUI::update() {
    Pyxa_GameManager* gm = gameManager.get();
    if (!gm) return;
    setLabel(KnifeCount, gm->KnifeOfLevel);
    setLabel(BombCount, gm->BombOfLevel);
    setLabel(BaloonCount, gm->BaloonOfLevel);
    if (x < 0.1f) x = 0;
    x = std::max(0.0f, eng::lerp(x, 0.0f, std::clamp(Time::deltaTime(), 0.0f, 1.0f)));
    if (LevelNO) {
        LevelNO->color = Color{1, 1, 1, x};
        LevelNO->setText(std::to_string(Engine::get().activeScene().buildIndex()));
    }
    setLabel(ScoreText, gm->BadPeopleInScene);
    if (gm->KnifeOfLevel == 0 && gm->BaloonOfLevel == 0 && gm->BombOfLevel == 0 && gm->bombs.empty()) {
        log::info(std::string(gm->GameOver ? "True" : "False") + "  " + std::to_string(gm->KnifeOfLevel) + "  " +
                  std::to_string(gm->BadPeopleInScene));
        invoke("Gameover", 2.0f, [this] { Gameover(); });
    }
    if (!gm->GameOver && gm->BadPeopleInScene <= 0 && !shown(GameWonUi) && !shown(GameOverUi))
        invoke("Active", 1.0f, [this] { Active(); });
}

void Pyxa_InGameUI::select(bool knife, bool bomb, bool baloon) {
    if (Pyxa_GameManager* gm = gameManager.get()) {
        gm->IsKnife = knife;
        gm->IsBomb = bomb;
        gm->IsBaloon = baloon;
    }
    highlight(selectedknife, knife ? 1.0f : 0.4f);
    highlight(selectedbomb, bomb ? 1.0f : 0.4f);
    highlight(selectedbaloon, baloon ? 1.0f : 0.4f);
}

void Pyxa_InGameUI::ArrowButton() { select(true, false, false); }
void Pyxa_InGameUI::BombButton() { select(false, true, false); }
void Pyxa_InGameUI::BaloonButton() { select(false, false, true); }

void Pyxa_InGameUI::PauseButton() {
    Time::setTimeScale(0);
    setShown(LevelModeHUD, false);
    setShown(PauseUi, true);
}

void Pyxa_InGameUI::Resume() {
    Time::setTimeScale(1);
    setShown(LevelModeHUD, true);
    setShown(PauseUi, false);
}

void Pyxa_InGameUI::HomeButton() {
    Time::setTimeScale(1);
    Engine::get().loadScene("MainMenu");
    if (BaseZandro* bz = BaseZandro::Instance) {
        if (bz->restartCount % 5 == 0) {
            interstitial(AdsNameSpace::HomeBack, [this] { EmptyCallback(); });
            log::info("RestartAds");
        }
        bz->restartCount++;
    }
}

void Pyxa_InGameUI::Restart() {
    Time::setTimeScale(1);
    if (BaseZandro* bz = BaseZandro::Instance) {
        if (bz->restartCount % 5 == 0) {
            interstitial(AdsNameSpace::None, [this] { EmptyCallback(); });
            log::info("RestartAds");
        }
        bz->restartCount++;
    }
    Engine::get().loadScene(Engine::get().activeScene().name());
}

void Pyxa_InGameUI::NextLevel() {
    Engine::get().loadSceneAsync(Engine::get().buildList().size() >
                                         static_cast<size_t>(Engine::get().activeScene().buildIndex() + 1)
                                     ? Engine::get().buildList()[static_cast<size_t>(Engine::get().activeScene().buildIndex() + 1)].name
                                     : std::string());
    if (BaseZandro* bz = BaseZandro::Instance) {
        if (bz->endgameCount % 5 == 0) {
            interstitial(AdsNameSpace::None, [this] { EmptyCallback(); });
            log::info("EndgameAds");
        }
        bz->endgameCount++;
    }
}

void Pyxa_InGameUI::Active() {
    if (shown(GameWonUi)) return;
    setShown(GameWonUi, true);
    if (gameManager) gameManager->gamewin = true;
    BaseZandro::LogEvent("LevelCompleted " + Engine::get().activeScene().name());
}

void Pyxa_InGameUI::Gameover() {
    Pyxa_GameManager* gm = gameManager.get();
    if (gm && gm->BadPeopleInScene <= 0) {
        Active();
        return;
    }
    if (shown(GameOverUi)) return;
    setShown(GameOverUi, true);
    if (gm) gm->GameOver = true;
    if (BaseZandro* bz = BaseZandro::Instance) {
        if (bz->endgameCount % 5 == 0) {
            interstitial(AdsNameSpace::EndGame, [this] { EmptyCallback(); });
            log::info("EndgameAds");
        }
        bz->endgameCount++;
    }
}

void Pyxa_LevelComplete::onEnable() {
    PrefsStore::global().setInt(Engine::get().activeScene().name(), 1);
}

void Pyxa_GameOver::onEnable() {
    if (BaseZandro::Instance) BaseZandro::Instance->ShowInterstitial(AdsNameSpace::EndGame, [this] { EmptyCallback(); });
}

void Pyxa_Stats::start() {
    if (InfiniteScore) InfiniteScore->setText(std::to_string(PrefsStore::global().getInt("inf_Score", 0)));
}
