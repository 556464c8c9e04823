#pragma once
// A one-shot burst of sprite particles thrown from the object, simulated on game time.
#include "../Data.h"
#include "Renderer.h"
#include "Sprite.h"

#include <vector>

namespace eng {

class ParticleBurst : public Renderer {
  public:
    SpriteRef sprite;       // nullptr: plain squares
    static constexpr int kMaxParticles = 10000; // alive at once in one burst component
    int count = 20;         // particles per burst
    Vec2 speed{2, 5};       // launch speed range (min, max), units per second
    float lifetime = 1;     // seconds of game time
    float gravity = 0;      // downward acceleration, units per second squared
    float startSize = 0.3f; // world size at birth and at death
    float endSize = 0.0f;
    Color startColor = Color::white();
    Color endColor{1, 1, 1, 0};
    float spread = 360; // cone in degrees around the object's up direction
    bool playOnEnable = true;

    // Throws `count` new particles from the object's position.
    void play();
    // Removes every live particle.
    void clear() { particles_.clear(); }
    bool isPlaying() const { return !particles_.empty(); }
    int aliveCount() const { return static_cast<int>(particles_.size()); }
    // Position of live particle i (tests).
    Vec2 particlePosition(int i) const { return particles_.at(static_cast<size_t>(i)).pos; }

    void onEnable() override;                   // plays when playOnEnable
    void update() override;                     // moves and ages particles by the scaled frame time
    void draw(const DrawContext& ctx) override; // world-space quads, sized and tinted by age

    static void describe(Describe<ParticleBurst>& d) {
        d.field("sprite", &ParticleBurst::sprite)
            .field("count", &ParticleBurst::count, 0, kMaxParticles)
            .field("speed", &ParticleBurst::speed)
            .field("lifetime", &ParticleBurst::lifetime)
            .field("gravity", &ParticleBurst::gravity)
            .field("startSize", &ParticleBurst::startSize)
            .field("endSize", &ParticleBurst::endSize)
            .field("startColor", &ParticleBurst::startColor)
            .field("endColor", &ParticleBurst::endColor)
            .field("spread", &ParticleBurst::spread)
            .field("playOnEnable", &ParticleBurst::playOnEnable)
            .field("sortingOrder", &ParticleBurst::sortingOrder_);
    }

  private:
    struct Particle {
        Vec2 pos, vel;
        float age = 0, life = 1, spin = 0, angle = 0;
    };
    std::vector<Particle> particles_;
};

} // namespace eng
