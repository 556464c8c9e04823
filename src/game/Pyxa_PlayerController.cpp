/*
 * Turns a drag, or keys and a gamepad acting as one, into an aimed shot. Both routes set
 * startPosition and endPosition, prepareArrow derives the angle and length from them, and
 * FireArrow launches and then clears the aim. Key aiming goes through TouchBegan, so the two share
 * the markers and the strength formula. The markers must be active before prepareArrow does
 * anything. The projectile comes from the manager's selection flags, which the HUD sets.
 */
#include "Pyxa_PlayerController.h"

#include "Pyxa_GameManager.h"
#include "Pyxa_InGameUI.h"
#include "Pyxa_SoundControl.h"
#include "core/Explosive.h"
#include "engine/Engine.h"
#include "engine/Time.h"
#include "engine/io/Input.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/ui/Focus.h"

#include <algorithm>
#include <cmath>

QUIVER_COMPONENT(Pyxa_PlayerController)

using namespace eng;

namespace {
// A negative sortingOrder leaves the renderer's own order alone. A missing object or renderer is
// skipped, so the path overload can pass on a failed lookup.
void dress(GameObject* o, const std::shared_ptr<Sprite>& sprite, int sortingOrder = -1) {
    if (!o) return;
    if (auto* r = o->getComponent<SpriteRenderer>()) {
        r->setSprite(sprite);
        r->setColor(Color::white());
        if (sortingOrder >= 0) r->setSortingOrder(sortingOrder);
    }
}
void dress(const char* path, const std::shared_ptr<Sprite>& sprite) {
    dress(Engine::get().find(path), sprite);
}
} // namespace

void Pyxa_PlayerController::start() {
    headSpr = Resources::load<Sprite>("MainChar/head_main");
    handSpr = Resources::load<Sprite>("MainChar/Leg&HAnd_main");
    legsSpr = Resources::load<Sprite>("MainChar/leg_main");
    bodySpr = Resources::load<Sprite>("MainChar/Body_main");
    dress("Char/Head", headSpr);
    dress("Char/Bow/HandLeft/Hand", handSpr);
    dress("Char/Bow/Right/Hand", handSpr);
    // The legs are found by position, so the body's first two children must stay the legs; the
    // second is given sorting order 1.
    if (GameObject* body = Engine::get().find("Char/Body")) {
        dress(body->child(0), legsSpr);
        dress(body->child(1), legsSpr, 1);
        dress(body, bodySpr);
    }
    if (touchCircleEnd) touchesLineRenderer = touchCircleEnd->getComponent<LineRenderer>();
    if (Aiming) Aiming->setActive(false);
    gameManager = findObjectOfType<Pyxa_GameManager>();
}

void Pyxa_PlayerController::update() {
    if (gameManager && gameManager->GameOver) return;
    if (Time::timeScale() == 0) return; // paused: drags on the pause panel are no shots
    // Drawn before this frame's input is handled, so the bar shows the length left by the previous
    // frame.
    if (ForceShow) ForceShow->transform().setLocalScale({length, 1});
    if (Input::pointerDown()) {
        keyAiming_ = false; // the pointer takes over an aim shown by the keys
        TouchBegan(Input::pointerPosition(), true);
    } else if (Input::pointerHeld()) {
        TouchMoved(Input::pointerPosition(), true);
    } else if (Input::pointerUp()) {
        TouchEnded(Input::pointerPosition(), true);
        startPosition = endPosition = {};
    } else if (!Focus::navigating()) { // an open panel's widgets own the keys
        keyAim();
    }
}

namespace {
bool held(std::initializer_list<const char*> keys) {
    return std::any_of(keys.begin(), keys.end(), [](const char* k) { return Input::key(k); });
}
// The stick counts from this deflection; full strength at kStickFull.
constexpr float kStickDead = 0.3f, kStickFull = 0.95f;
// A deflection that drops faster than this per frame is the stick springing back: its aim is kept.
constexpr float kStickSpring = 0.1f;
} // namespace

void Pyxa_PlayerController::keyAim() {
    chooseByKeys();
    // Unscaled time keeps the aiming speed the same when the game runs slower or faster.
    float dt = Time::unscaledDeltaTime();
    // Opposite directions cancel to 0, and a key held together with the pad still counts once.
    int up = int(held({"Up", "W"}) || Input::pad("dpup")) - int(held({"Down", "S"}) || Input::pad("dpdown"));
    int more = int(held({"Right", "D"}) || Input::pad("dpright")) - int(held({"Left", "A"}) || Input::pad("dpleft"));
    bool changed = false;
    if (up || more) {
        if (!keyAiming_) beginKeyAim();
        keyElevation += static_cast<float>(up) * kElevationPerSecond * dt;
        keyStrength = std::clamp(keyStrength + static_cast<float>(more) * kStrengthPerSecond * dt, 0.0f, 1.0f);
        changed = true;
    }
    // The stick points the shot as the drag would; its elevation is taken on the archer's side.
    Vec2 stick{Input::padAxis("leftx"), -Input::padAxis("lefty")};
    float m = std::min(stick.length(), 1.0f);
    // After 0.9, a reading of 0.85 still steers, but 0.6 is below 0.8 and is ignored, so letting
    // go of the stick does not spoil the aim.
    if (m >= kStickDead && m >= lastStick_ - kStickSpring) {
        if (!keyAiming_) beginKeyAim();
        float a = std::atan2(stick.y, facingLeft() ? -stick.x : stick.x) * 57.29578f;
        keyElevation = a;
        // Rescaled so that strength starts at 0 on the edge of the dead zone: 0.3 gives 0, 0.625
        // gives 0.5, and 0.95 or more gives 1.
        keyStrength = std::clamp((m - kStickDead) / (kStickFull - kStickDead), 0.0f, 1.0f);
        changed = true;
    }
    lastStick_ = m;
    // Facing right every forward direction is allowed; facing left the bow's sector of 120..180.
    keyElevation = facingLeft() ? std::clamp(keyElevation, 0.0f, 60.0f) : std::clamp(keyElevation, -90.0f, 90.0f);
    if (changed) showKeyAim();

    bool trigger = std::max(Input::padAxis("righttrigger"), Input::padAxis("lefttrigger")) >= 0.5f;
    // The triggers are axes with no press event of their own, so the last state is kept and only
    // the crossing of 0.5 shoots; holding one does not repeat.
    bool shoot = Input::keyDown("Space") || Input::padDown("a") || (trigger && !triggerHeld_);
    triggerHeld_ = trigger;
    if (!shoot) return;
    if (!keyAiming_) {
        // The first press shows the aim kept from the last shot; the next one shoots.
        beginKeyAim();
        showKeyAim();
        return;
    }
    fireKeyAim();
}

// 1, 2, 3 choose arrow, balloon, bomb as the HUD's buttons do; the pad's shoulders step through them.
void Pyxa_PlayerController::chooseByKeys() {
    int pick = Input::keyDown("1") ? 0 : Input::keyDown("2") ? 1 : Input::keyDown("3") ? 2 : -1;
    int step = int(Input::padDown("rightshoulder")) - int(Input::padDown("leftshoulder"));
    if (pick < 0 && !step) return;
    Pyxa_InGameUI* hud = findObjectOfType<Pyxa_InGameUI>();
    Pyxa_GameManager* gm = gameManager.get();
    if (!hud || !gm) return;
    if (pick < 0) {
        int now = gm->IsBaloon ? 1 : gm->IsBomb ? 2 : 0;
        // Adding 3 keeps the left operand from going negative, as % would keep the sign: from
        // arrow (0), a step of -1 gives 2, the bomb.
        pick = (now + step + 3) % 3;
    }
    if (pick == 0) hud->ArrowButton();
    else if (pick == 1) hud->BaloonButton();
    else hud->BombButton();
}

// Opens a drag at the launch point. TouchBegan expects a screen position, hence the conversion; it
// also activates the markers that prepareArrow requires.
void Pyxa_PlayerController::beginKeyAim() {
    keyAiming_ = true;
    Vec2 from = transformForArrow ? transformForArrow->transform().position() : transform().position();
    TouchBegan(worldToScreen(from), true);
}

// The drag that gives this elevation and strength, from the launch point.
void Pyxa_PlayerController::showKeyAim() {
    float angle = facingLeft() ? 180 - keyElevation : keyElevation;
    // The inverse of the strength formula in prepareArrow: strength 0.5 gives a reach of 3.5, and
    // (3.5 - 1) / 5 is 0.5 again. Change both together.
    float reach = 1 + 5 * keyStrength;
    Vec2 d{std::cos(angle * 0.017453292f) * reach, std::sin(angle * 0.017453292f) * reach};
    endPosition = startPosition + d;
    if (bowBody && transformForArrow) bowBody->transform().setRotation(transformForArrow->transform().rotation());
    prepareArrow();
}

void Pyxa_PlayerController::fireKeyAim() {
    // Recomputes length from the kept elevation and strength, because FireArrow reads length. Both
    // values survive the shot; only the shown aim ends.
    showKeyAim();
    FireArrow();
    if (markersExist()) {
        touchCircleBegin->setActive(false);
        touchCircleEnd->setActive(false);
    }
    startPosition = endPosition = {};
    keyAiming_ = false;
}

Vec2 Pyxa_PlayerController::GetWorldPositionOnPlane(Vec2 screen, float) {
    // An orthographic camera looks along +z: every ray meets the plane at the same x and y.
    return screenToWorld(screen);
}

void Pyxa_PlayerController::TouchBegan(Vec2 screen, bool convert) {
    // Facing left, a drag outside the bow's sector leaves length untouched, so it has to start
    // from 0 or an old strength could be fired.
    length = 0;
    startPosition = endPosition = toWorld(screen, convert);
    if (markersExist()) {
        touchCircleBegin->setActive(true);
        touchCircleEnd->setActive(true);
    }
    prepareArrow();
}

void Pyxa_PlayerController::TouchMoved(Vec2 screen, bool convert) {
    endPosition = toWorld(screen, convert);
    if (bowBody && transformForArrow)
        bowBody->transform().setRotation(transformForArrow->transform().rotation());
    prepareArrow();
}

void Pyxa_PlayerController::TouchEnded(Vec2 screen, bool convert) {
    endPosition = toWorld(screen, convert);
    // The release point counts as the last move of the drag, so the aim is refreshed before
    // firing.
    prepareArrow();
    FireArrow();
    if (markersExist()) {
        touchCircleBegin->setActive(false);
        touchCircleEnd->setActive(false);
    }
}

// The shot points from the start of the drag to its end. atan2 yields -180 to 180, and the loops
// bring that into 0 to 360, so -30 becomes 330.
void Pyxa_PlayerController::prepareArrow() {
    if (!markersExist() || !touchCircleBegin->activeSelf() || !touchCircleEnd->activeSelf()) return;
    RefreshTouchCircles();
    Vec2 d = endPosition - startPosition;
    float angle = std::atan2(d.y, d.x) * 57.29578f;
    while (angle > 360)
        angle -= 360;
    while (angle < 0)
        angle += 360;
    // The first world unit of drag counts as nothing and full strength is reached at 6 units: a
    // drag of 3.5 gives 0.5.
    float s = std::clamp(std::max(0.0f, d.length() - 1.0f) / 5.0f, 0.0f, 1.0f);
    // Facing left, only 120 to 180 degrees are accepted, and any other angle keeps the last valid
    // aim. The 180 is taken off because the archer is mirrored by a negative x scale: 135 becomes
    // -45.
    if (!facingLeft()) {
        if (aimObject) aimObject->transform().setRotation(std::clamp(angle, 0.0f, 360.0f));
        length = s;
    } else if (angle >= 120 && angle <= 180) {
        if (aimObject) aimObject->transform().setRotation(angle - 180);
        length = s;
    }
    if (Aiming) Aiming->setActive(true);
}

void Pyxa_PlayerController::FireArrow() {
    // A drag shorter than about 2 units stays under 0.2 and launches nothing, which lets the
    // player cancel. The launch must come before the resets below, since it reads length and the
    // launch point's rotation.
    if (length >= 0.2f) SetArroMotion();
    if (aimObject) aimObject->transform().setRotation(0);
    length = 0;
    if (Aiming) Aiming->setActive(false);
    Pyxa_SoundControl::play(&Pyxa_SoundControl::ShootSound);
}

void Pyxa_PlayerController::SetArroMotion() {
    Pyxa_GameManager* gm = gameManager.get();
    if (!gm || !transformForArrow) return;
    // One row per kind of projectile. count points into the manager, so the loop spends the real
    // ammunition, and k scales the launch force.
    struct Shot {
        bool selected;
        int* count;
        const TemplateRef* tmpl;
        Vec2 scale;
        float k;
        bool bomb;
    };
    // y is used because x is negative for an archer facing left and would mirror the arrow.
    float ys = transform().localScale().y;
    const Shot shots[] = {
        {gm->IsKnife, &gm->KnifeOfLevel, &ArrowPrefab, {ys, ys}, 0.1f, false},
        {gm->IsBaloon, &gm->BaloonOfLevel, &BaloonPrefab, {0.4f, 0.4f}, 2.0f, false},
        {gm->IsBomb, &gm->BombOfLevel, &Granade, {0.8f, 0.8f}, 2.0f, true},
    };
    for (const Shot& s : shots) {
        if (!s.selected || *s.count <= 0 || !*s.tmpl) continue;
        GameObject* copy = instantiate(*s.tmpl, {0, 0}, 0);
        if (!copy) continue;
        // Listing the bomb keeps the HUD from declaring the ammunition spent while it is still in
        // the list.
        if (s.bomb)
            if (auto* b = copy->getComponent<Explosive>()) gm->bombs.emplace_back(b);
        copy->transform().setPosition(transformForArrow->transform().position());
        copy->transform().setRotation(transformForArrow->transform().rotation());
        copy->transform().setLocalScale(s.scale);
        float theta = copy->transform().rotation();
        if (facingLeft()) {
            // A mirrored archer shoots the other way: the projectile points along the shot, so its own
            // start impulse adds to the launch force.
            theta -= 180;
            copy->transform().setRotation(theta);
        }
        // At length 0.5, f is 600, so an arrow gets a force of 60 and a balloon or bomb 1200.
        float f = length * 1200.0f;
        Vec2 force = Vec2{f * std::cos(theta * 0.017453292f), f * std::sin(theta * 0.017453292f)} * s.k;
        if (auto* rb = copy->getComponent<Rigidbody2D>()) rb->addForce(force);
        *s.count -= 1;
        // Reached only after a copy was made, so a failed instantiate costs no ammunition and no
        // shot. Balloons and bombs count too, and the stars are worked out from this total.
        ++gm->shotsFired;
    }
}

void Pyxa_PlayerController::RefreshTouchCircles() {
    // Without the line renderer the markers stay where they are, though aiming itself still works.
    if (!markersExist() || !touchesLineRenderer) return;
    touchCircleBegin->transform().setPosition(startPosition);
    touchCircleEnd->transform().setPosition(endPosition);
}
