/*
 * Draws a frame in endFrame() and then saves the requested screenshots from it. drawFrame() picks
 * a render target, sets up the camera transform, draws the enabled renderers by sorting order and
 * then the overlays. A software renderer has these calls recorded into a list, which is played
 * through the frame cache or drawn whole; other renderers draw directly. Physics debug shapes come
 * last, outside the list. saveFrame() reads back the current target, so it has to follow
 * drawFrame().
 */
#include "RenderSystem.h"

#include "../Log.h"
#include "../io/Input.h"
#include "../physics/PhysicsDebugDraw.h"
#include "Camera.h"
#include "Graphics.h"

#include <SDL_image.h>

#include <algorithm>
#include <filesystem>

namespace eng {

namespace {
bool& debugDrawFlag() {
    static PerEngine<bool> on;
    return *on;
}

// The constant exists for its initialiser, which registers the factory while the program's statics
// are being set up.
const bool registered = [] {
    Engine::registerSubsystemFactory(90, [](Engine& e) { return std::make_unique<RenderSystem>(e); });
    return true;
}();

// Physics debug shapes over everything: outlines, translucent fills, contact points.
void drawPhysicsDebug(const DrawContext& ctx, std::vector<DebugShape>& shapes) {
    shapes.clear();
    collectPhysicsDebugShapes(shapes);
    SDL_Renderer* r = ctx.sdl;
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    std::vector<SDL_FPoint> outline;
    std::vector<SDL_Vertex> fill;
    for (const DebugShape& s : shapes) {
        SDL_Color c = gfx::toSDL(s.color);
        outline.clear();
        if (s.kind == DebugShape::Kind::Circle && !s.points.empty()) {
            constexpr int kSides = 24;
            Vec2 centre = s.points[0];
            // Runs to kSides inclusive, so the 25th point falls back on the first and closes the
            // circle.
            for (int i = 0; i <= kSides; ++i) {
                float a = 2 * 3.14159265f * static_cast<float>(i) / kSides;
                Vec2 p = ctx.worldToScreen.point(centre + Vec2{std::cos(a), std::sin(a)} * s.radius);
                outline.push_back({p.x, p.y});
            }
            // A solid circle also gets a line from its centre to its edge along world +x.
            if (s.solid) {
                Vec2 p = ctx.worldToScreen.point(centre + Vec2{s.radius, 0});
                Vec2 q = ctx.worldToScreen.point(centre);
                SDL_FPoint axis[2] = {{q.x, q.y}, {p.x, p.y}};
                SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
                SDL_RenderDrawLinesF(r, axis, 2);
            }
        } else if (s.kind == DebugShape::Kind::Point && !s.points.empty()) {
            Vec2 p = ctx.worldToScreen.point(s.points[0]);
            // The radius is taken as pixels here, and at least 2, so a point of radius 0 still
            // shows as a 2 by 2 square.
            float h = std::max(s.radius, 2.0f) * 0.5f;
            gfx::fillRect(r, {p.x - h, p.y - h, 2 * h, 2 * h}, s.color);
            continue;
        } else {
            for (Vec2 w : s.points) {
                Vec2 p = ctx.worldToScreen.point(w);
                outline.push_back({p.x, p.y});
            }
            if (s.kind == DebugShape::Kind::Polygon && !outline.empty()) outline.push_back(outline.front());
        }
        if (outline.size() < 2) continue;
        // Four points are the least a closed outline with area can have: a triangle and its
        // repeated first corner.
        if (s.solid && outline.size() >= 4) {
            // Fan from the first point; the outline is closed, so skip its repeated last point.
            fill.clear();
            SDL_Color fc{c.r, c.g, c.b, static_cast<Uint8>(c.a / 3)};
            // A square has 5 outline points, so i takes 1 and 2 and gives two triangles.
            for (size_t i = 1; i + 2 < outline.size(); ++i) {
                fill.push_back({outline[0], fc, {0, 0}});
                fill.push_back({outline[i], fc, {0, 0}});
                fill.push_back({outline[i + 1], fc, {0, 0}});
            }
            if (!fill.empty())
                SDL_RenderGeometry(r, nullptr, fill.data(), static_cast<int>(fill.size()), nullptr, 0);
        }
        SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
        SDL_RenderDrawLinesF(r, outline.data(), static_cast<int>(outline.size()));
    }
}
} // namespace

void RenderSystem::setDebugDraw(bool on) { debugDrawFlag() = on; }
bool RenderSystem::debugDraw() { return debugDrawFlag(); }

void RenderSystem::endFrame() {
    bool window = !engine_.options().headless && gfx::renderer();
    // A headless run draws only in frames where a capture was asked for.
    if (!window && captures_.empty()) return;
    bool drawn = drawFrame();
    std::vector<std::string> paths;
    // Taking the list empties captures_ first, so each request is tried once; a failure is logged
    // and not repeated.
    paths.swap(captures_);
    for (auto& p : paths)
        if (!drawn || !saveFrame(p)) log::warn("screenshot: could not save " + p);
}

bool RenderSystem::drawFrame() {
    SDL_Renderer* r = gfx::renderer();
    SDL_Surface* off = gfx::offscreenSurface();
    if (!r || (off && (off->w != Screen::width() || off->h != Screen::height()))) {
        // Headless runs without an open display still capture: draw into an offscreen target of the
        // screen's size.
        r = gfx::openOffscreen(Screen::width(), Screen::height());
        if (!r) return false;
    }
    SDL_Rect vp = gfx::viewport();
    Camera* cam = Camera::main();
    // Without a main camera the view is centred on the origin, 15 units up and down, with the
    // default background.
    Color bg = cam ? cam->backgroundColor : Camera{}.backgroundColor;
    float half = cam ? cam->orthographicSize : 15.0f;
    Vec2 centre = cam ? cam->transform().position() : Vec2{};

    // The bars beside a letterboxed game area are cleared; the area itself is all drawn over.
    int outW = 0, outH = 0;
    // Notes whether the target still holds the last cached frame, then resets the flag; only the
    // frame cache path below may set it again.
    bool kept = targetKept_ && r == keptRenderer_;
    targetKept_ = false;
    // A failed size query is treated like a letterboxed area, so the target is cleared.
    if (SDL_GetRendererOutputSize(r, &outW, &outH) != 0 || vp.x != 0 || vp.y != 0 || vp.w != outW ||
        vp.h != outH) {
        SDL_RenderSetViewport(r, nullptr);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        // The clear wiped the earlier picture, so the cache must not build on it.
        kept = false;
    }
    SDL_RenderSetViewport(r, &vp);
    SDL_RendererInfo info;
    bool software = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    // On the CPU the frame is recorded and drawn through the frame cache (or whole, when it is off).
    bool cached = software;
    drawList_.clear();
    if (cached) gfx::record(&drawList_);
    SDL_Color k = gfx::toSDL(bg);
    // The background is forced opaque and written without blending, so nothing of the last frame
    // shines through.
    k.a = 255;
    gfx::fill(r, {0, 0, static_cast<float>(vp.w), static_cast<float>(vp.h)}, k, SDL_BLENDMODE_NONE);

    DrawContext ctx;
    ctx.sdl = r;
    ctx.screenW = static_cast<float>(vp.w);
    ctx.screenH = static_cast<float>(vp.h);
    // A 600 pixel high view with a half height of 15 gives 20 pixels per unit.
    ctx.pixelsPerUnit = ctx.screenH / (2 * std::max(half, 1e-3f));
    // World y points up and screen y down, hence the negative scale. In an 800 by 600 view at 20
    // pixels per unit, a camera at (10, 5) gives offsets 200 and 400, so its own position maps to
    // (400, 300).
    ctx.worldToScreen = {ctx.pixelsPerUnit,
                         0,
                         0,
                         -ctx.pixelsPerUnit,
                         ctx.screenW * 0.5f - centre.x * ctx.pixelsPerUnit,
                         ctx.screenH * 0.5f + centre.y * ctx.pixelsPerUnit};
    ctx.batch = &batch_;
    ctx.software = software;

    // The renderers of the active hierarchy are looked for again only after it changed.
    if (renderersVersion_ != GameObject::structureVersion()) {
        renderersVersion_ = GameObject::structureVersion();
        renderers_.clear();
        engine_.forEachObject(
            [&](GameObject* o) {
                // The stored pointers own nothing, so they stay usable only while every change to
                // objects or components also changes structureVersion().
                for (auto& c : o->components())
                    if (auto* rr = dynamic_cast<Renderer*>(c.get())) renderers_.push_back({c.get(), rr});
                return true;
            },
            true);
    }
    list_.clear();
    // Enabled and removed states are tested every frame, apart from the structure version.
    for (auto& [c, rr] : renderers_)
        if (c->enabled() && !c->isRemoved()) list_.push_back(rr);
    // The stable sort keeps renderers of equal order in the sequence the hierarchy was walked, so
    // they do not swap places between frames.
    std::stable_sort(list_.begin(), list_.end(), [](const Renderer* a, const Renderer* b) {
        return a->sortingOrder() < b->sortingOrder();
    });
    for (Renderer* rr : list_)
        rr->draw(ctx);
    lastDrawCount_ = static_cast<int>(list_.size());
    list_.clear();

    gfx::drawOverlays(r);
    if (cached) {
        // Recording ends before the list is played, so that playback reaches the renderer.
        gfx::record(nullptr);
        if (frameCacheOn_) {
            frameCache_.draw(r, drawList_, vp.w, vp.h, kept);
            // What the cache drew stays on the target until something else draws there.
            targetKept_ = !debugDrawFlag();
            // The debug shapes drawn below would spoil the kept picture, so it counts as kept only
            // while they are off, and only for this renderer.
            keptRenderer_ = r;
        } else {
            gfx::FrameCache::drawWhole(r, drawList_);
        }
    }
    if (debugDrawFlag()) drawPhysicsDebug(ctx, debugShapes_);
    // SDL queues drawing commands; the flush carries them out so that the target holds the
    // finished frame.
    SDL_RenderFlush(r);
    return true;
}

// Replays the list of the last drawFrame() without the cache; the list is empty if that frame was
// not recorded.
void RenderSystem::drawLastWhole() {
    if (SDL_Renderer* r = gfx::renderer()) gfx::FrameCache::drawWhole(r, drawList_);
}

bool RenderSystem::saveFrame(const std::string& path) {
    SDL_Renderer* r = gfx::renderer();
    if (!r) return false;
    SDL_Rect vp = gfx::viewport();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, vp.w, vp.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    bool ok = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0;
    if (ok) {
        std::error_code ec;
        auto parent = std::filesystem::path(path).parent_path();
        // An error here is not reported on its own: if the folder is missing, the PNG save below
        // fails and logs it.
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        // The frame is opaque: drop the alpha the blending left behind.
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
        Uint32* px = static_cast<Uint32*>(s->pixels);
        // The pitch is in bytes and may exceed the row's width, so rows are stepped by pitch / 4
        // pixels.
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                px[y * (s->pitch / 4) + x] |= 0xff000000u;
        ok = IMG_SavePNG(s, path.c_str()) == 0;
        if (!ok) log::warn(std::string("screenshot: ") + IMG_GetError());
    }
    SDL_FreeSurface(s);
    return ok;
}

} // namespace eng
