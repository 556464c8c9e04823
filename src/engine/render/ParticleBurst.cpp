#include "ParticleBurst.h"

#include "../Random.h"
#include "../Time.h"
#include "Graphics.h"
#include "SpriteRenderer.h"

#include <algorithm>

namespace eng {

QUIVER_COMPONENT(ParticleBurst)

void ParticleBurst::onEnable() {
    if (playOnEnable) play();
}

void ParticleBurst::play() {
    Vec2 origin = transform().position();
    Vec2 up = transform().up();
    float base = std::atan2(up.y, up.x) * kRad2Deg;
    float half = std::clamp(spread, 0.0f, 360.0f) * 0.5f;
    // A burst never holds more than kMaxParticles alive, whatever count a caller set.
    int n = std::clamp(count, 0, std::max(0, kMaxParticles - static_cast<int>(particles_.size())));
    for (int i = 0; i < n; ++i) {
        Particle p;
        p.pos = origin;
        float dir = (base + Random::range(-half, half)) * kDeg2Rad;
        float s = Random::range(std::min(speed.x, speed.y), std::max(speed.x, speed.y));
        p.vel = {std::cos(dir) * s, std::sin(dir) * s};
        p.life = std::max(lifetime, 1e-3f);
        p.angle = Random::range(0.0f, 360.0f);
        p.spin = Random::range(-180.0f, 180.0f);
        particles_.push_back(p);
    }
}

void ParticleBurst::update() {
    float dt = Time::deltaTime();
    if (dt <= 0 || particles_.empty()) return;
    for (auto& p : particles_) {
        p.age += dt;
        p.vel.y -= gravity * dt;
        p.pos += p.vel * dt;
        p.angle += p.spin * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
}

void ParticleBurst::draw(const DrawContext& ctx) {
    if (particles_.empty()) return;
    const Sprite* s = sprite.get();
    SDL_Texture* tex = s && s->texture ? s->texture->get(ctx.sdl) : nullptr;
    if (s && !tex) return;
    GeometryBatch& b = *ctx.batch;
    b.begin(tex, false, tex ? s->texture->content() : 0);
    for (auto& p : particles_) {
        float t = clamp01(p.age / p.life);
        Color c{lerp(startColor.r, endColor.r, t), lerp(startColor.g, endColor.g, t),
                lerp(startColor.b, endColor.b, t), lerp(startColor.a, endColor.a, t)};
        float size = lerp(startSize, endSize, t);
        if (c.a <= 0 || size <= 0) continue;
        if (s) {
            // Sprites keep their aspect: the larger side gets the particle size.
            Vec2 u = s->sizeUnits();
            float k = size / std::max(u.x, u.y);
            Affine m = ctx.worldToScreen * Affine::trs(p.pos, p.angle, {k, k});
            SpriteRenderer::emit(b, m, *s, SpriteDrawMode::Simple, {}, {}, {1, 1}, gfx::toSDL(c));
        } else {
            Affine m = ctx.worldToScreen * Affine::trs(p.pos, p.angle, {size, size});
            Vec2 q[4] = {m.point({-0.5f, -0.5f}), m.point({0.5f, -0.5f}), m.point({0.5f, 0.5f}),
                         m.point({-0.5f, 0.5f})};
            SDL_FPoint uv[4] = {};
            b.quad(q, uv, gfx::toSDL(c));
        }
    }
    b.flush(ctx.sdl, ctx.screenW, ctx.screenH);
}

} // namespace eng
