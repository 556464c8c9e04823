/*
 * Holds the references and handlers of the level HUD. The state of play itself stays in
 * Pyxa_GameManager: the three projectile buttons go through select(), which sets the manager's
 * flags, and the panels' own active flags, read by shown(), tell whether the level is paused, won
 * or lost on screen.
 */
#pragma once
// The level HUD: counts, projectile choice, pause/resume/restart/home/next, and the level's outcome.
#include "core/AdsTypes.h"
#include "engine/Data.h"
#include "engine/ui/Text.h"

class Pyxa_GameManager;

class Pyxa_InGameUI : public eng::Component {
  public:
    // Shows the active scene's build index and fades out with x.
    eng::Ref<eng::Text> LevelNO;
    eng::Ref<eng::GameObject> LevelModeHUD;
    eng::Ref<eng::GameObject> GameOverUi;
    eng::Ref<eng::GameObject> GameWonUi;
    eng::Ref<eng::GameObject> PauseUi;
    // Shows the number of enemies left, BadPeopleInScene, not points.
    eng::Ref<eng::Text> ScoreText;
    eng::Ref<eng::Text> KnifeCount;
    eng::Ref<eng::Text> BaloonCount;
    eng::Ref<eng::Text> BombCount;
    eng::Ref<Pyxa_GameManager> gameManager;
    float x = 1.0f; // opacity of the level number
    // Of these three highlights the chosen one is drawn at opacity 1 and the other two at 0.4.
    eng::Ref<eng::GameObject> selectedknife;
    eng::Ref<eng::GameObject> selectedbaloon;
    eng::Ref<eng::GameObject> selectedbomb;

    void awake() override;
    void start() override;
    void update() override;

    void ArrowButton();
    void BombButton();
    void BaloonButton();
    void PauseButton();
    void Resume();
    void HomeButton();
    void Restart();
    void NextLevel();
    void Active();
    // Ends the attempt: as a win through Active() if no enemy is left by then, otherwise as a
    // loss.
    void Gameover();
    void EmptyCallback() {}

    static void describe(eng::Describe<Pyxa_InGameUI>& d) {
        // gameManager is not registered here; awake() finds it in the scene.
        d.field("LevelNO", &Pyxa_InGameUI::LevelNO)
            .field("LevelModeHUD", &Pyxa_InGameUI::LevelModeHUD)
            .field("GameOverUi", &Pyxa_InGameUI::GameOverUi)
            .field("GameWonUi", &Pyxa_InGameUI::GameWonUi)
            .field("PauseUi", &Pyxa_InGameUI::PauseUi)
            .field("ScoreText", &Pyxa_InGameUI::ScoreText)
            .field("KnifeCount", &Pyxa_InGameUI::KnifeCount)
            .field("BaloonCount", &Pyxa_InGameUI::BaloonCount)
            .field("BombCount", &Pyxa_InGameUI::BombCount)
            .field("x", &Pyxa_InGameUI::x)
            .field("selectedknife", &Pyxa_InGameUI::selectedknife)
            .field("selectedbaloon", &Pyxa_InGameUI::selectedbaloon)
            .field("selectedbomb", &Pyxa_InGameUI::selectedbomb);
        d.method("ArrowButton", &Pyxa_InGameUI::ArrowButton)
            .method("BombButton", &Pyxa_InGameUI::BombButton)
            .method("BaloonButton", &Pyxa_InGameUI::BaloonButton)
            .method("PauseButton", &Pyxa_InGameUI::PauseButton)
            .method("Resume", &Pyxa_InGameUI::Resume)
            .method("HomeButton", &Pyxa_InGameUI::HomeButton)
            .method("Restart", &Pyxa_InGameUI::Restart)
            .method("NextLevel", &Pyxa_InGameUI::NextLevel)
            .method("Active", &Pyxa_InGameUI::Active)
            .method("Gameover", &Pyxa_InGameUI::Gameover)
            .method("EmptyCallback", &Pyxa_InGameUI::EmptyCallback);
    }

  private:
    // The advert-closed handler: bound to this HUD, so it does nothing once the level is gone.
    InterstitalCallback closedHandler() {
        return {this, [this] { EmptyCallback(); }};
    }
    // Each of the three buttons passes exactly one true, which keeps the manager's flags mutually
    // exclusive. Pyxa_PlayerController::SetArroMotion() goes through the flags one by one and
    // would fire a projectile for each one set.
    void select(bool knife, bool bomb, bool baloon);
    // An unset reference counts as hidden, so the Escape handling passes over a panel that was not
    // assigned.
    static bool shown(const eng::Ref<eng::GameObject>& o) { return o && o->activeSelf(); }
};
