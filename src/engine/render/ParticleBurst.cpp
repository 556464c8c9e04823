/*
 * Throws, ages and draws short-lived particles. play() appends to the component's list, update()
 * moves the particles and erases those whose life is over, and draw() gives each a colour and size
 * from its age. On the CPU, with readable sprite pixels, draw() copies ready-made pictures from a
 * shared cache; a particle whose picture cannot be made goes to the triangle batch instead. The
 * cache needs begin() before get() in every draw, because begin() discards textures of an earlier
 * renderer and sets the frame number that get() stamps on entries.
 */
#include "ParticleBurst.h"

#include "../PerEngine.h"
#include "../Random.h"
#include "../Time.h"
#include "DrawList.h"
#include "Graphics.h"
#include "SpriteRenderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

namespace eng {

QUIVER_COMPONENT(ParticleBurst)

namespace {

// On a renderer that blits on the CPU every blended triangle costs a temporary surface and a blit of
// its own, so a particle there is a plain copy of a picture made once already turned, sized, tinted
// and faded. Age and angle are taken in steps; at particle sizes the steps do not show.
constexpr int kLifeSteps = 16, kAngleSteps = 24;
constexpr int kMaxSide = 1024;         // larger particles are drawn as triangles
constexpr long long kKeepFrames = 300; // frames a picture is kept without being drawn

// Finds pictures by the caller's key alone and never compares the inputs behind it, so anything
// new that changes the pixels must also go into the key.
class TurnedPictures {
  public:
    struct Picture {
        SDL_Texture* texture = nullptr;
        uint64_t content = 0;
        int x = 0, y = 0, w = 0, h = 0; // its rect from the pivot's screen point
        long long used = 0;
        // Separates two cases without a texture: empty means a finished picture with nothing to
        // show, while a null texture with empty false means it could not be made.
        bool empty = false; // nothing of it shows
    };
    TurnedPictures() = default;
    // The map holds raw textures that the destructor destroys, so a copy would destroy them twice.
    TurnedPictures(const TurnedPictures&) = delete;
    TurnedPictures& operator=(const TurnedPictures&) = delete;
    ~TurnedPictures() { clear(); }

    void clear() {
        // Handles from an older renderer generation are only forgotten, since their textures may
        // be gone along with that renderer.
        for (auto& [k, p] : map_)
            if (p.texture && generation_ == gfx::rendererGeneration()) SDL_DestroyTexture(p.texture);
        map_.clear();
    }

    // Starts a frame on r: pictures of another renderer are gone, long unused ones are dropped.
    void begin(SDL_Renderer* r) {
        // The generation is compared as well as the pointer, because a new renderer can get the
        // address of an old one.
        if (r != renderer_ || generation_ != gfx::rendererGeneration()) {
            clear();
            renderer_ = r;
            generation_ = gfx::rendererGeneration();
        }
        frame_ = Time::frameCount();
        // Sweeps are at least 60 frames apart. A picture last drawn in frame 100 goes in the first
        // sweep from frame 401 on.
        if (frame_ - swept_ < 60) return;
        swept_ = frame_;
        for (auto it = map_.begin(); it != map_.end();)
            if (frame_ - it->second.used > kKeepFrames) {
                if (it->second.texture) SDL_DestroyTexture(it->second.texture);
                it = map_.erase(it);
            } else {
                ++it;
            }
    }

    // The sprite drawn through `m` (sprite units to screen pixels, about the pivot), tinted by c;
    // nullptr when it cannot be made.
    const Picture* get(const Sprite& s, SDL_Surface* pixels, const Affine& m, uint64_t key, SDL_Color c) {
        auto [it, added] = map_.try_emplace(key);
        Picture& p = it->second;
        p.used = frame_;
        // A failed attempt leaves its entry behind, so the same key returns nullptr at once
        // instead of being built again each frame.
        if (!added) return p.texture || p.empty ? &p : nullptr;
        Vec2 u = s.sizeUnits();
        // Lower-left corner relative to the pivot: a 2 by 1 unit sprite with pivot (0.5, 0.5)
        // starts at (-1, -0.5).
        float x0 = -s.pivot.x * u.x, y0 = -s.pivot.y * u.y;
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (Vec2 q : {Vec2{x0, y0}, Vec2{x0 + u.x, y0}, Vec2{x0 + u.x, y0 + u.y}, Vec2{x0, y0 + u.y}}) {
            Vec2 v = m.vector(q);
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        }
        // Rounds outwards so that partly covered pixels fit: extents of -3.2 to 3.2 give x = -4
        // and w = 8.
        p.x = static_cast<int>(std::floor(minX));
        p.y = static_cast<int>(std::floor(minY));
        p.w = static_cast<int>(std::ceil(maxX)) - p.x;
        p.h = static_cast<int>(std::ceil(maxY)) - p.y;
        if (p.w <= 0 || p.h <= 0 || p.w > kMaxSide || p.h > kMaxSide) return nullptr;
        // Each pixel takes the texel under its centre, as the triangles would: screen offsets map to
        // fractions of the rect, (0, 0) its bottom-left, by one affine map stepped along each row.
        Affine back = Affine{1 / u.x, 0, 0, 1 / u.y, -x0 / u.x, -y0 / u.y} * m.inverse();
        const SDL_Rect& r = s.rect;
        const Uint8* src = static_cast<const Uint8*>(pixels->pixels);
        // The buffer is reused between pictures, so it must be zeroed: pixels skipped below have
        // to stay transparent.
        buffer_.assign(static_cast<size_t>(p.w) * p.h, 0);
        auto mul = [](Uint32 a, Uint32 b) { return (a * b + 127) / 255; };
        for (int j = 0; j < p.h; ++j) {
            Vec2 f = back.point({p.x + 0.5f, p.y + j + 0.5f});
            Uint32* row = buffer_.data() + static_cast<size_t>(j) * p.w;
            // One pixel to the right changes f by (back.a, back.b), which saves a matrix product
            // per pixel.
            for (int i = 0; i < p.w; ++i, f.x += back.a, f.y += back.b) {
                // The vertical range is open at 0 and closed at 1 because rows are flipped: f.y =
                // 1 is the rect's first row, and f.y = 0 would land one row past its last.
                if (f.x < 0 || f.x >= 1 || f.y <= 0 || f.y > 1) continue;
                int tx = std::clamp(r.x + static_cast<int>(f.x * r.w), r.x, r.x + r.w - 1);
                int ty = std::clamp(r.y + static_cast<int>(r.h - f.y * r.h), r.y, r.y + r.h - 1);
                // The clamps keep the texel inside the rect; this test covers a rect that reaches
                // beyond the surface.
                if (tx < 0 || ty < 0 || tx >= pixels->w || ty >= pixels->h) continue;
                Uint32 t = *reinterpret_cast<const Uint32*>(src + ty * pixels->pitch + tx * 4);
                if ((t >> 24) == 0) continue;
                // The tint and its alpha are baked in here, which is why draw() copies the picture
                // with plain white.
                row[i] = (mul(t >> 24, c.a) << 24) | (mul((t >> 16) & 255, c.r) << 16) |
                         (mul((t >> 8) & 255, c.g) << 8) | mul(t & 255, c.b);
            }
        }
        // Cut to the pixels that show: every blended pixel costs, and a turned picture's corners are empty.
        int left = p.w, top = p.h, right = -1, bottom = -1;
        for (int j = 0; j < p.h; ++j)
            for (int i = 0; i < p.w; ++i)
                if (buffer_[static_cast<size_t>(j) * p.w + i] >> 24) {
                    left = std::min(left, i), right = std::max(right, i);
                    top = std::min(top, j), bottom = std::max(bottom, j);
                }
        // right is still -1 when no pixel has alpha.
        if (right < 0) {
            p.empty = true;
            return &p;
        }
        // The buffer keeps its uncut row length, so it is saved before p.w shrinks. With 10
        // columns of which 2 to 7 show, w becomes 6, while the upload starts at column 2 and steps
        // 40 bytes per row.
        int pitch = p.w;
        p.x += left, p.y += top, p.w = right - left + 1, p.h = bottom - top + 1;
        p.texture =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, p.w, p.h);
        if (!p.texture) return nullptr;
        if (SDL_UpdateTexture(p.texture, nullptr, buffer_.data() + static_cast<size_t>(top) * pitch + left,
                              pitch * 4) != 0) {
            SDL_DestroyTexture(p.texture);
            p.texture = nullptr;
            return nullptr;
        }
        SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_BLEND);
        p.content = nextPictureSerial();
        return &p;
    }

  private:
    std::unordered_map<uint64_t, Picture> map_;
    std::vector<Uint32> buffer_;
    SDL_Renderer* renderer_ = nullptr;
    unsigned generation_ = 0;
    long long frame_ = 0, swept_ = 0;
};

TurnedPictures& turnedPictures() {
    static PerEngine<TurnedPictures> pictures;
    return *pictures;
}

uint64_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

} // namespace

void ParticleBurst::onEnable() {
    if (playOnEnable) play();
}

// Particles already alive stay and count towards the limit: with 9990 alive and a count of 20,
// only 10 are thrown.
void ParticleBurst::play() {
    Vec2 origin = transform().position();
    Vec2 up = transform().up();
    // An up direction of (0, 1) gives 90 degrees, so a spread of 60 launches between 60 and 120.
    float base = std::atan2(up.y, up.x) * kRad2Deg;
    float half = std::clamp(spread, 0.0f, 360.0f) * 0.5f;
    // A burst never holds more than kMaxParticles alive, whatever count a caller set.
    int n = std::clamp(count, 0, std::max(0, kMaxParticles - static_cast<int>(particles_.size())));
    for (int i = 0; i < n; ++i) {
        Particle p;
        p.pos = origin;
        float dir = (base + Random::range(-half, half)) * kDeg2Rad;
        // Sorting the two ends lets a range given as (max, min) work too.
        float s = Random::range(std::min(speed.x, speed.y), std::max(speed.x, speed.y));
        p.vel = {std::cos(dir) * s, std::sin(dir) * s};
        // The floor keeps the division by life in draw() away from zero.
        p.life = std::max(lifetime, 1e-3f);
        p.angle = Random::range(0.0f, 360.0f);
        p.spin = Random::range(-180.0f, 180.0f);
        particles_.push_back(p);
    }
}

void ParticleBurst::update() {
    float dt = Time::deltaTime();
    // With no time passed, particles stay frozen but are still drawn.
    if (dt <= 0 || particles_.empty()) return;
    for (auto& p : particles_) {
        p.age += dt;
        // Velocity changes before position, so the new speed already counts in this step: 5 up
        // with gravity 10 and dt 0.1 becomes 4, and the particle rises 0.4.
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
    // A sprite whose texture is unavailable draws nothing; the plain squares are only for a burst
    // with no sprite.
    if (s && !tex) return;
    SDL_Surface* pixels = s && ctx.software ? s->texture->pixels() : nullptr;
    if (pixels) turnedPictures().begin(ctx.sdl);
    GeometryBatch& b = *ctx.batch;
    b.begin(tex, false, tex ? s->texture->content() : 0);
    for (auto& p : particles_) {
        float t = clamp01(p.age / p.life), angle = p.angle;
        if (pixels) {
            // Fewer distinct ages and angles mean more shared pictures: an age of 0.53 becomes
            // 8/16 = 0.5, and 52 degrees becomes 45.
            t = std::round(t * kLifeSteps) / kLifeSteps;
            angle = std::round(angle * (kAngleSteps / 360.0f)) * (360.0f / kAngleSteps);
        }
        Color c{lerp(startColor.r, endColor.r, t), lerp(startColor.g, endColor.g, t),
                lerp(startColor.b, endColor.b, t), lerp(startColor.a, endColor.a, t)};
        float size = lerp(startSize, endSize, t);
        if (c.a <= 0 || size <= 0) continue;
        SDL_Color tint = gfx::toSDL(c);
        if (s) {
            // Sprites keep their aspect: the larger side gets the particle size.
            Vec2 u = s->sizeUnits();
            // A 2 by 1 unit sprite at size 0.3 gets k = 0.15 and so measures 0.3 by 0.15.
            float k = size / std::max(u.x, u.y);
            Affine m = ctx.worldToScreen * Affine::trs(p.pos, angle, {k, k});
            if (pixels) {
                Affine turn = m;
                // Without the translation, particles that differ only in position share one key
                // and one picture.
                turn.tx = turn.ty = 0;
                uint64_t key = gfx::mixHash(s->texture->content(), (uint64_t(uint16_t(s->rect.x)) << 48) |
                                                                       (uint64_t(uint16_t(s->rect.y)) << 32) |
                                                                       (uint64_t(uint16_t(s->rect.w)) << 16) |
                                                                       uint16_t(s->rect.h));
                key = gfx::mixHash(key, (bitsOf(s->pivot.x) << 32) | bitsOf(s->pivot.y));
                key = gfx::mixHash(key, (bitsOf(turn.a) << 32) | bitsOf(turn.b));
                key = gfx::mixHash(key, (bitsOf(turn.c) << 32) | bitsOf(turn.d));
                key = gfx::mixHash(key, (uint64_t(tint.r) << 24) | (uint64_t(tint.g) << 16) |
                                            (uint64_t(tint.b) << 8) | tint.a);
                if (const auto* pic = turnedPictures().get(*s, pixels, turn, key, tint)) {
                    if (pic->empty) continue;
                    // The pivot is rounded to a whole pixel, so the picture is copied texel for
                    // pixel without resampling.
                    float x = std::round(m.tx) + static_cast<float>(pic->x),
                          y = std::round(m.ty) + static_cast<float>(pic->y);
                    if (x >= ctx.screenW || y >= ctx.screenH || x + pic->w <= 0 || y + pic->h <= 0) continue;
                    gfx::copy(ctx.sdl, pic->texture, pic->content, nullptr,
                              {x, y, static_cast<float>(pic->w), static_cast<float>(pic->h)},
                              {255, 255, 255, 255}, SDL_BLENDMODE_BLEND);
                    continue;
                }
            }
            SpriteRenderer::emit(b, m, *s, SpriteDrawMode::Simple, {}, {}, {1, 1}, tint);
        } else {
            Affine m = ctx.worldToScreen * Affine::trs(p.pos, angle, {size, size});
            Vec2 q[4] = {m.point({-0.5f, -0.5f}), m.point({0.5f, -0.5f}), m.point({0.5f, 0.5f}),
                         m.point({-0.5f, 0.5f})};
            // No texture is bound on this path, so the coordinates can all stay zero.
            SDL_FPoint uv[4] = {};
            b.quad(q, uv, tint);
        }
    }
    b.flush(ctx.sdl, ctx.screenW, ctx.screenH);
}

} // namespace eng
