#pragma once
// The drawing subsystem: at the end of a frame, the world's renderers in sorting order, then overlays.
#include "../Engine.h"
#include "../physics/PhysicsDebugDraw.h"
#include "DrawList.h"
#include "FrameCache.h"
#include "Renderer.h"

#include <string>
#include <vector>

namespace eng {

class RenderSystem : public Subsystem {
  public:
    explicit RenderSystem(Engine& e) : engine_(e) {}
    // Draws every frame with a window; headless only when a capture was requested.
    void endFrame() override;

    // Draws the frame now (opening an offscreen renderer when none exists); false without a renderer.
    bool drawFrame();
    // Saves what the last drawFrame drew as a PNG (parent folders are created).
    bool saveFrame(const std::string& path);
    // Draws and saves at the end of this frame.
    void requestCapture(std::string path) { captures_.push_back(std::move(path)); }
    // Renderers drawn by the last frame.
    int lastDrawCount() const { return lastDrawCount_; }
    // What the frame cache did with the last frame (renderers that blit on the CPU).
    const gfx::FrameCache::Stats& frameCacheStats() const { return frameCache_.stats(); }
    // Off: every frame is drawn whole, as on a GPU (comparisons).
    void setFrameCache(bool on) { frameCacheOn_ = on; }
    // Draws the last frame's recorded commands whole over the target, past the frame cache (comparisons:
    // the caller puts back what the target held before the next frame).
    void drawLastWhole();

    // The physics debug overlay (colliders, joints, contacts) drawn over everything.
    static void setDebugDraw(bool on);
    static bool debugDraw();

  private:
    Engine& engine_;
    std::vector<std::string> captures_;
    std::vector<Renderer*> list_;
    std::vector<std::pair<Component*, Renderer*>> renderers_; // of the active hierarchy, in its order
    unsigned long long renderersVersion_ = ~0ull;             // GameObject::structureVersion() of renderers_
    GeometryBatch batch_;
    gfx::DrawList drawList_;
    gfx::FrameCache frameCache_;
    bool frameCacheOn_ = true;
    bool targetKept_ = false; // the target holds the frame cache's last frame and nothing else
    SDL_Renderer* keptRenderer_ = nullptr;
    std::vector<DebugShape> debugShapes_;
    int lastDrawCount_ = 0;
};

} // namespace eng
