/*
 * Drives the level HUD: shows and hides panels, selects a projectile, and turns the manager's
 * counts into labels and into a win or a loss. update polls the manager each frame and schedules
 * Active or Gameover with a delay, and each checks the state again when it runs. Panel visibility
 * doubles as state, since the key handling and both outcomes ask which panel is shown before
 * acting. awake finds the manager that start and update rely on; without one, the labels and
 * outcome checks are skipped.
 */
#include "Pyxa_InGameUI.h"

#include "Pyxa_GameManager.h"
#include "ads/BaseZandro.h"
#include "core/ModalPopups.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/io/Input.h"
#include "engine/ui/Image.h"

QUIVER_COMPONENT(Pyxa_InGameUI)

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
// Every fifth turn of a services counter asks for an interstitial at the placement; the counter then moves
// on.
void everyFifth(int BaseZandro::*counter, AdsNameSpace placement, const char* line, InterstitalCallback cb) {
    BaseZandro* bz = BaseZandro::Instance;
    if (!bz) return;
    // Counts 0, 5 and 10 ask, so a counter at 0 asks on its first turn. The increment below runs
    // either way; otherwise the counter would stay on a multiple of 5 and ask every time.
    if (bz->*counter % 5 == 0) {
        bz->ShowInterstitial(placement, std::move(cb));
        log::info(line);
    }
    bz->*counter += 1;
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
    // The first kind with ammunition is preselected, in the order knife, bomb, balloon; with all
    // three at 0 the selection stays as it was.
    if (gm->KnifeOfLevel >= 1)
        ArrowButton();
    else if (gm->BombOfLevel >= 1)
        BombButton();
    else if (gm->BaloonOfLevel >= 1)
        BaloonButton();
}

void Pyxa_InGameUI::update() {
    // Escape is "back": pause, resume, and home from an outcome panel.
    if (core::ModalPopups::anyOpen()) {
        // A popup over the HUD (the settings) takes the keys.
    } else if (Input::keyDown("Escape")) {
        if (shown(PauseUi))
            Resume();
        else if (shown(GameWonUi) || shown(GameOverUi))
            HomeButton();
        else
            PauseButton();
    } else if (Input::padDown("start") && !shown(GameWonUi) && !shown(GameOverUi)) {
        // The pad's start pauses and resumes; its b is Escape.
        if (shown(PauseUi))
            Resume();
        else
            PauseButton();
    }
    Pyxa_GameManager* gm = gameManager.get();
    if (!gm) return;
    setLabel(KnifeCount, gm->KnifeOfLevel);
    setLabel(BombCount, gm->BombOfLevel);
    setLabel(BaloonCount, gm->BaloonOfLevel);
    // The label's alpha shrinks in proportion to itself, so it would never quite reach 0; below
    // 0.1 it is cut off. With a frame of 0.02 s, 1 becomes 0.98. The clamp keeps a frame longer
    // than a second from overshooting.
    if (x < 0.1f) x = 0;
    x = std::max(0.0f, eng::lerp(x, 0.0f, std::clamp(Time::deltaTime(), 0.0f, 1.0f)));
    if (LevelNO) {
        LevelNO->color = Color{1, 1, 1, x};
        // The number is the scene's place in the build list, so reordering that list renumbers the
        // levels.
        LevelNO->setText(std::to_string(Engine::get().activeScene().buildIndex()));
    }
    setLabel(ScoreText, gm->BadPeopleInScene);
    // Out of ammunition also means no bomb left in the manager's list, where the player controller
    // puts each one it throws. The condition can hold for many frames, so Gameover has to tolerate
    // repeated calls.
    if (gm->KnifeOfLevel == 0 && gm->BaloonOfLevel == 0 && gm->BombOfLevel == 0 && gm->bombs.empty()) {
        log::info(std::string(gm->GameOver ? "True" : "False") + "  " + std::to_string(gm->KnifeOfLevel) +
                  "  " + std::to_string(gm->BadPeopleInScene));
        invoke("Gameover", 2.0f, [this] { Gameover(); });
    }
    // A run already lost cannot turn into a win here, and once an outcome panel is up no further
    // win is scheduled.
    if (!gm->GameOver && gm->BadPeopleInScene <= 0 && !shown(GameWonUi) && !shown(GameOverUi))
        invoke("Active", 1.0f, [this] { Active(); });
}

// Exactly one flag is meant to be true, because the player controller launches a projectile for
// each flag that is set. The ammunition count is not checked here.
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
    Engine& e = Engine::get();
    // A level it cannot leave stays as it is, paused included.
    if (e.sceneIndex("MainMenu") < 0) {
        log::error("HomeButton: no \"MainMenu\" scene in the build list");
        return;
    }
    // PauseButton may have left the time scale at 0, which would otherwise carry over into the
    // menu.
    Time::setTimeScale(1);
    e.loadScene("MainMenu");
    everyFifth(&BaseZandro::restartCount, AdsNameSpace::HomeBack, "RestartAds", closedHandler());
}

void Pyxa_InGameUI::Restart() {
    Time::setTimeScale(1);
    everyFifth(&BaseZandro::restartCount, AdsNameSpace::None, "RestartAds", closedHandler());
    // Every load reads the scene's file again, so edits show. A scene opened straight from a file
    // whose name is not in the build list (authoring) is reloaded from that file.
    Engine& e = Engine::get();
    Scene& active = e.activeScene();
    bool listed = e.sceneIndex(active.name()) >= 0;
    e.loadScene(listed || active.file().empty() ? active.name() : active.file());
}

void Pyxa_InGameUI::NextLevel() {
    Engine& e = Engine::get();
    // With 6 scenes listed, index 4 gives 5 and loads; index 5 gives 6, which is past the end, so
    // only the error is logged.
    size_t next = static_cast<size_t>(e.activeScene().buildIndex() + 1);
    if (next < e.buildList().size())
        e.loadSceneAsync(e.buildList()[next].name);
    else
        log::error("NextLevel: no scene after \"" + e.activeScene().name() + "\" in the build list");
    everyFifth(&BaseZandro::endgameCount, AdsNameSpace::None, "EndgameAds", closedHandler());
}

void Pyxa_InGameUI::Active() {
    if (shown(GameWonUi)) return;
    setShown(GameWonUi, true);
    if (gameManager) gameManager->gamewin = true;
    BaseZandro::LogEvent("LevelCompleted " + Engine::get().activeScene().name());
}

void Pyxa_InGameUI::Gameover() {
    Pyxa_GameManager* gm = gameManager.get();
    // The last shot may have felled the last enemy during the two-second delay, so the count is
    // read again and a win takes precedence.
    if (gm && gm->BadPeopleInScene <= 0) {
        Active();
        return;
    }
    // Repeated calls stop here, so one loss moves the ad counter once.
    if (shown(GameOverUi)) return;
    setShown(GameOverUi, true);
    if (gm) gm->GameOver = true;
    everyFifth(&BaseZandro::endgameCount, AdsNameSpace::EndGame, "EndgameAds", closedHandler());
}
