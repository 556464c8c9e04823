/*
 * Holds the state of a shot with two phases divided by Collided. The first hit on a marked object
 * switches the circle collider off and the polygon collider and hinge on, and only after it does
 * update grow the balloon.
 */
#pragma once
// The second balloon-shot variant: holds the hit body with a hinge joint of its own.
#include "engine/Data.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"

class Pyxa_Baloon : public eng::Component {
  public:
    // Looked up on the balloon's own object in start, so it is not among the described fields.
    eng::Ref<eng::HingeJoint2D> thisHingeJoint;
    eng::Ref<eng::LineRenderer> thisLinerenderer;
    eng::Ref<eng::SpriteRenderer> ThisSpriterend; // may be unset: the picture stays
    // Growth state, handed to balloons::grow on each update after the hit.
    float t = 0;
    bool Collided = false;
    eng::Asset<eng::Sprite> baloonSprite;
    eng::Ref<eng::PolygonCollider2D> thisCollider;
    eng::Ref<eng::CircleCollider2D> thisCircleCollider;
    // Template for the holder; when unset, a plain object named "Holder" is created instead.
    eng::TemplateRef ChildObj;
    // Point on the hit object, created at the contact; stays unset until then.
    eng::Ref<eng::GameObject> holder;

    void start() override;
    void update() override;
    void onCollisionEnter(const eng::Collision2D& c) override;

    static void describe(eng::Describe<Pyxa_Baloon>& d) {
        d.field("thisLinerenderer", &Pyxa_Baloon::thisLinerenderer)
            .field("ThisSpriterend", &Pyxa_Baloon::ThisSpriterend)
            .field("baloonSprite", &Pyxa_Baloon::baloonSprite)
            .field("thisCollider", &Pyxa_Baloon::thisCollider)
            .field("thisCircleCollider", &Pyxa_Baloon::thisCircleCollider)
            .field("ChildObj", &Pyxa_Baloon::ChildObj)
            .field("t", &Pyxa_Baloon::t)
            .field("Collided", &Pyxa_Baloon::Collided);
    }
};
