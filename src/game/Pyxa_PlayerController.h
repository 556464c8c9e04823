#pragma once
// The bow: one drag of the primary pointer aims, the release launches the selected projectile. Keys
// and gamepads aim the same bow as a drag from the launch point would: arrows or WASD raise and lower
// the aim and set the strength, the pad's left stick points the shot (its deflection is the strength),
// and Space, the pad's a or a trigger shoots.
#include "engine/Data.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/SpriteRenderer.h"

// Only a Ref to the manager is held, so a forward declaration is enough here.
class Pyxa_GameManager;

class Pyxa_PlayerController : public eng::Component {
  public:
    eng::TemplateRef ArrowPrefab;
    eng::TemplateRef BaloonPrefab;
    eng::TemplateRef Granade;
    eng::Ref<eng::GameObject> touchCircleBegin;
    eng::Ref<eng::GameObject> touchCircleEnd;
    eng::Ref<eng::LineRenderer> touchesLineRenderer;
    eng::Vec2 startPosition{};
    eng::Vec2 endPosition{};
    float length = 0; // strength of the shot being aimed, 0..1
    eng::Ref<eng::GameObject> aimObject;
    eng::Ref<eng::GameObject> transformForArrow; // launch point
    eng::Ref<eng::GameObject> bowBody;
    eng::Ref<eng::GameObject> Aiming;
    eng::Ref<eng::GameObject> ForceShow;
    eng::Ref<Pyxa_GameManager> gameManager;
    std::shared_ptr<eng::Sprite> headSpr, handSpr, bodySpr, legsSpr;

    void start() override;
    void update() override;

    void TouchBegan(eng::Vec2 screen, bool convert);
    void TouchMoved(eng::Vec2 screen, bool convert);
    void TouchEnded(eng::Vec2 screen, bool convert);
    // World point where the camera ray through a screen point meets the plane z = depth.
    static eng::Vec2 GetWorldPositionOnPlane(eng::Vec2 screen, float z);
    void prepareArrow();
    void FireArrow();
    void SetArroMotion();
    void RefreshTouchCircles();

    static void describe(eng::Describe<Pyxa_PlayerController>& d) {
        d.field("ArrowPrefab", &Pyxa_PlayerController::ArrowPrefab)
            .field("BaloonPrefab", &Pyxa_PlayerController::BaloonPrefab)
            .field("Granade", &Pyxa_PlayerController::Granade)
            .field("touchCircleBegin", &Pyxa_PlayerController::touchCircleBegin)
            .field("touchCircleEnd", &Pyxa_PlayerController::touchCircleEnd)
            .field("startPosition", &Pyxa_PlayerController::startPosition)
            .field("endPosition", &Pyxa_PlayerController::endPosition)
            .field("length", &Pyxa_PlayerController::length)
            .field("aimObject", &Pyxa_PlayerController::aimObject)
            .field("transformForArrow", &Pyxa_PlayerController::transformForArrow)
            .field("bowBody", &Pyxa_PlayerController::bowBody)
            .field("Aiming", &Pyxa_PlayerController::Aiming)
            .field("ForceShow", &Pyxa_PlayerController::ForceShow);
    }

    // Keys and pads: elevation above the archer's forward direction (degrees) and strength, kept
    // between shots; whether such an aim is shown now.
    float keyElevation = 45;
    float keyStrength = 0.5f;
    bool keyAiming() const { return keyAiming_; }

    static constexpr float kElevationPerSecond = 45; // arrow keys held
    static constexpr float kStrengthPerSecond = 0.5f;

  private:
    void keyAim();
    void chooseByKeys();
    void beginKeyAim();
    void showKeyAim();
    void fireKeyAim();
    bool keyAiming_ = false;
    float lastStick_ = 0;
    bool triggerHeld_ = false;
    bool facingLeft() const { return transform().localScale().x < 0; }
    eng::Vec2 toWorld(eng::Vec2 p, bool convert) const { return convert ? GetWorldPositionOnPlane(p, 0) : p; }
    bool markersExist() const { return touchCircleBegin && touchCircleEnd; }
};
