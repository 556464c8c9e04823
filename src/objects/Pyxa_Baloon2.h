#pragma once
// The balloon shot: ties itself to the first liftable body it touches with a distance joint added
// to that body, then inflates and floats up.
#include "engine/Data.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Sprite.h"

class Pyxa_Baloon2 : public eng::Component {
  public:
    eng::Ref<eng::LineRenderer> thisLinerenderer;
    float t = 0;           // inflation parameter
    bool Collided = false; // attached (once)
    eng::Asset<eng::Sprite> baloonSprite;
    eng::Ref<eng::CircleCollider2D> BulletCollider;
    eng::Ref<eng::PolygonCollider2D> BaloonCollider;
    eng::Ref<eng::GameObject> incomingObjpt; // holder point on the hit body
    eng::TemplateRef Emptyobj;

    void start() override;
    void update() override;
    void onCollisionEnter(const eng::Collision2D& c) override;

    static void describe(eng::Describe<Pyxa_Baloon2>& d) {
        d.field("baloonSprite", &Pyxa_Baloon2::baloonSprite)
            .field("BulletCollider", &Pyxa_Baloon2::BulletCollider)
            .field("BaloonCollider", &Pyxa_Baloon2::BaloonCollider)
            .field("Emptyobj", &Pyxa_Baloon2::Emptyobj)
            .field("t", &Pyxa_Baloon2::t)
            .field("Collided", &Pyxa_Baloon2::Collided);
    }

  private:
    void inflate();
};
